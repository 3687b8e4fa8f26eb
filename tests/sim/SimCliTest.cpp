// The qx-sim program: its first line names the device it serves, it stops
// cleanly on SIGINT and SIGTERM with its counts, and it refuses bad input
// with one line on standard error and a non-zero exit.
#include "SimTestLine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <termios.h>

using namespace simtest;

namespace {

// A running qx-sim with its standard output and error on pipes.
class Program {
public:
    explicit Program(const std::vector<std::string>& args)
    {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(err[0]);
            std::vector<char*> argv{const_cast<char*>(QX_SIM_PROGRAM)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(QX_SIM_PROGRAM, argv.data());
            _exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Program()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
        if (err_ >= 0)
            ::close(err_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The first line of standard output, without its newline.
    std::string firstLine(int timeoutMs = 5000)
    {
        while (stdout_.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0 || !readSome(out_, &stdout_))
                return stdout_;
        }
        return stdout_.substr(0, stdout_.find('\n'));
    }

    void signal(int number) { kill(pid_, number); }

    // Waits for the exit (killing the program after 10 s) and collects the
    // rest of its output; the exit code, or -1 for an abnormal end.
    int finish()
    {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        bool outOpen = true;
        bool errOpen = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((outOpen || errOpen) && std::chrono::steady_clock::now() < end) {
            fds[0].fd = outOpen ? out_ : -1;
            fds[1].fd = errOpen ? err_ : -1;
            if (poll(fds, 2, 100) <= 0)
                continue;
            if (fds[0].revents && !readSome(out_, &stdout_))
                outOpen = false;
            if (fds[1].revents && !readSome(err_, &stderr_))
                errOpen = false;
        }
        if (outOpen || errOpen)
            kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    const std::string& out() const { return stdout_; }
    const std::string& err() const { return stderr_; }

private:
    static bool readSome(int fd, std::string* into)
    {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        into->append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = -1;
    std::string stdout_;
    std::string stderr_;
};

// Serves the printed device (with a corrupted CRC on every reply, as asked,
// and each frame traced), then stops on the signal with exit 0 and the
// counts on standard output.
TEST(SimCli, ServesThePrintedDeviceAndStopsOnSignal)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        Program sim({"--stations", "1,5", "--pattern", "--bad-crc", "1", "--seed", "3", "--trace"});
        const std::string path = sim.firstLine();
        ASSERT_EQ(path.rfind("/dev/", 0), 0u) << "first line: " << path;
        RawLine line(path);
        ASSERT_TRUE(line.isOpen());
        // AI 0 of station 5 in the pattern: 0x1000 + 0x500.
        ASSERT_TRUE(line.send(withCrc({0x05, 0x03, 0x00, 0x00, 0x00, 0x01})));
        const Bytes reply = line.receive(7);
        ASSERT_EQ(reply.size(), 7u) << hex(reply);
        EXPECT_EQ(hex(Bytes(reply.begin(), reply.begin() + 5)), "05 03 02 15 00");
        EXPECT_NE(hex(reply), hex(withCrc({0x05, 0x03, 0x02, 0x15, 0x00})));
        sim.signal(sig);
        EXPECT_EQ(sim.finish(), 0) << sim.err();
        EXPECT_NE(sim.out().find("requests 1, replies 1"), std::string::npos) << sim.out();
        EXPECT_NE(sim.out().find("bad CRC 1, truncated 0"), std::string::npos) << sim.out();
        EXPECT_NE(sim.err().find("in  05 03 00 00 00 01 85 8E  -> out 05 03 02 15 00 "), std::string::npos)
            << sim.err();
        EXPECT_NE(sim.err().find(" (bad CRC)\n"), std::string::npos) << sim.err();
    }
}

// --port serves a device the program is given, set up as asked, until the
// device goes away. The device here is the slave side of a pseudo-terminal
// pair whose master is the host.
TEST(SimCli, ServesTheGivenPortWithItsLineSettings)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    fcntl(master, F_SETFD, FD_CLOEXEC); // the program must not hold the host's end
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    Program sim({"--port", device, "--baud", "19200", "--parity", "n", "--stop-bits", "2", "--station", "9"});
    EXPECT_EQ(sim.firstLine(), device);

    const int probe = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(probe, &tio), 0);
    ::close(probe);
    EXPECT_EQ(cfgetospeed(&tio), speed_t{B19200});
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CSIZE), tcflag_t{CSTOPB | CS8});
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{0});

    const Bytes request = withCrc({0x09, 0x06, 0x02, 0x00, 0x0D, 0x0A});
    ASSERT_EQ(::write(master, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    Bytes reply;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (reply.size() < request.size() && std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        std::uint8_t buffer[64];
        ssize_t n = 0;
        if (poll(&p, 1, 100) > 0 && (n = ::read(master, buffer, sizeof buffer)) > 0)
            reply.insert(reply.end(), buffer, buffer + n);
    }
    EXPECT_EQ(hex(reply), hex(request)) << "a write is answered with its echo";

    // The device goes away: the program says so and fails.
    ::close(master);
    EXPECT_EQ(sim.finish(), 1);
    EXPECT_NE(sim.err().find("qx-sim: " + device), std::string::npos) << sim.err();
    EXPECT_NE(sim.out().find("requests 1, replies 1"), std::string::npos) << sim.out();
}

// A device that does not keep the parity asked for is refused, not served
// with another: the host's frames would not match the simulator's.
TEST(SimCli, RefusesADeviceThatDropsTheParity)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    Program sim({"--port", device, "--parity", "E"});
    EXPECT_EQ(sim.finish(), 1);
    ::close(master);
    EXPECT_EQ(sim.err(), "qx-sim: " + device + " refuses parity E (a pseudo-terminal takes N only)\n");
}

// On a pseudo-terminal parity and stop bits are taken with a note that it
// keeps none; they still make the character longer, as the paced line's
// time shows in the counts: two frames of 8 characters of 12 bits at
// 19200 baud, each after a gap of 3.5 characters.
TEST(SimCli, ParityOnAPseudoTerminalIsTakenWithANote)
{
    Program sim({"--baud", "19200", "--parity", "O", "--stop-bits", "2", "--paced"});
    const std::string path = sim.firstLine();
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << "first line: " << path;
    RawLine line(path);
    ASSERT_TRUE(line.isOpen());
    const Bytes request = withCrc({0x01, 0x06, 0x02, 0x00, 0x00, 0x2A});
    ASSERT_TRUE(line.send(request));
    EXPECT_EQ(hex(line.receive(request.size())), hex(request));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.finish(), 0) << sim.err();
    EXPECT_NE(sim.err().find("qx-sim: note: a pseudo-terminal keeps no parity or stop bits; here they only make a "
                             "character 12 bits long\n"),
              std::string::npos)
        << sim.err();
    EXPECT_NE(sim.err().find(" at 19200 baud 8O2, paced;"), std::string::npos) << sim.err();
    EXPECT_NE(sim.out().find("requests 1, replies 1"), std::string::npos) << sim.out();
    EXPECT_NE(sim.out().find("line time 0.014375 s"), std::string::npos) << sim.out();
}

TEST(SimCli, HelpPrintsTheOptions)
{
    Program sim({"--help"});
    EXPECT_EQ(sim.finish(), 0);
    EXPECT_NE(sim.out().find("--stations"), std::string::npos);
    EXPECT_EQ(sim.err(), "");
}

// Bad options (exit 2) and devices that cannot be served (exit 1): one line
// on standard error naming what to fix, nothing on standard output.
struct BadInputCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* says;
};

class SimCliBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(SimCliBadInput, IsRefusedWithOneLine)
{
    const BadInputCase& c = GetParam();
    Program sim(c.args);
    EXPECT_EQ(sim.finish(), c.exitCode);
    EXPECT_EQ(sim.out(), "");
    EXPECT_EQ(sim.err().rfind("qx-sim: ", 0), 0u) << sim.err();
    EXPECT_NE(sim.err().find(c.says), std::string::npos) << sim.err();
    EXPECT_EQ(std::count(sim.err().begin(), sim.err().end(), '\n'), 1) << sim.err();
}

INSTANTIATE_TEST_SUITE_P(
    Options, SimCliBadInput,
    ::testing::Values(
        BadInputCase{"unknown option", {"--frobnicate"}, 2, "unknown option '--frobnicate'"},
        BadInputCase{"unknown short option", {"-x"}, 2, "unknown option '-x'"},
        BadInputCase{"stray argument", {"ttyS0"}, 2, "unexpected argument 'ttyS0'"},
        BadInputCase{"value missing", {"--station"}, 2, "--station needs a value"},
        BadInputCase{"option for a value", {"--port", "--trace"}, 2, "--port needs a value, not the option '--trace'"},
        BadInputCase{"station 0", {"--station", "0"}, 2, "--station wants a station number from 1 to 247, not '0'"},
        BadInputCase{"station 248", {"--station", "248"}, 2, "not '248'"},
        BadInputCase{"station not a number", {"--station", "2x"}, 2, "not '2x'"},
        BadInputCase{"station in hex", {"--station", "0x10"}, 2, "not '0x10'"},
        BadInputCase{"station given twice", {"--station", "1", "--station=2"}, 2,
                     "--station is given more than once: give it once"},
        BadInputCase{"stations repeated", {"--stations", "1,1"}, 2, "distinct station numbers"},
        BadInputCase{"stations gap", {"--stations", "1,,3"}, 2, "--stations"},
        BadInputCase{"station and stations", {"--station", "1", "--stations", "2,3"}, 2, "give the stations once"},
        BadInputCase{"probability above 1", {"--no-reply", "1.5"}, 2, "--no-reply wants a probability from 0 to 1"},
        BadInputCase{"probability NaN", {"--bad-crc=nan"}, 2, "--bad-crc wants a probability"},
        BadInputCase{"probability infinite", {"--truncate", "inf"}, 2, "--truncate wants a probability"},
        BadInputCase{"probability negative", {"--garbage", "-0.1"}, 2, "--garbage"},
        BadInputCase{"probability twice", {"--delay", "0.1", "--delay", "0.2"}, 2, "--delay is given more than once"},
        BadInputCase{"delay negative", {"--delay-ms", "-1"}, 2, "--delay-ms"},
        BadInputCase{"seed not a number", {"--seed", "x"}, 2, "--seed"},
        BadInputCase{"seed beyond 32 bits", {"--seed", "4294967296"}, 2, "--seed"},
        BadInputCase{"baud twice", {"--baud", "9600", "--baud", "19200"}, 2, "--baud is given more than once"},
        BadInputCase{"turnaround over a minute", {"--turnaround-ms", "60001"}, 2,
                     "--turnaround-ms wants milliseconds from 0 to 60000"},
        BadInputCase{"paced device", {"--port", "/dev/null", "--paced"}, 2, "--paced is for a pseudo-terminal"},
        BadInputCase{"baud without a name", {"--baud", "12345"}, 1, "baud rate 12345 is not supported"},
        BadInputCase{"missing device", {"--port", "/nonexistent/ttyS9"}, 1, "cannot open /nonexistent/ttyS9"},
        BadInputCase{"not a serial device", {"--port", "/dev/null"}, 1, "/dev/null is not a serial device"},
        BadInputCase{"device baud without a name", {"--port", "/dev/null", "--baud", "12345"}, 1,
                     "baud rate 12345 is not supported"},
        BadInputCase{"parity X", {"--port", "/dev/null", "--parity", "X"}, 2, "--parity wants N, E or O, not 'X'"},
        BadInputCase{"three stop bits", {"--port", "/dev/null", "--stop-bits", "3"}, 2,
                     "--stop-bits wants stop bits from 1 to 2"},
        BadInputCase{"usb latency unpaced", {"--usb-latency", "16"}, 2, "--usb-latency goes with --paced"},
        BadInputCase{"usb latency 0", {"--paced", "--usb-latency", "0"}, 2, "--usb-latency wants milliseconds from 1 to 255"},
        BadInputCase{"usb latency past the timer", {"--paced", "--usb-latency", "256"}, 2, "--usb-latency"},
        BadInputCase{"strict line on a device", {"--port", "/dev/null", "--strict-line"}, 2,
                     "--strict-line is for a pseudo-terminal"},
        BadInputCase{"strict line over tcp", {"--tcp", "0", "--strict-line"}, 2, "--strict-line is for a pseudo-terminal"},
        BadInputCase{"tcp and a device", {"--tcp", "0", "--port", "/dev/null"}, 2, "--tcp and --port exclude each other"},
        BadInputCase{"tcp without a port", {"--tcp", "127.0.0.1:"}, 1, "give HOST:PORT or PORT"},
        BadInputCase{"tcp on no such address", {"--tcp", "192.0.2.1:0"}, 1, "cannot listen on 192.0.2.1:0"}),
    CaseNames());

} // namespace
