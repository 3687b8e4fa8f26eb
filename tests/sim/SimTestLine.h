// Test peers of the simulator: a raw byte line on the pseudo-terminal's
// slave side and a libmodbus master; the names of the cases of a table.
#ifndef QX_TESTS_SIM_SIM_TEST_LINE_H
#define QX_TESTS_SIM_SIM_TEST_LINE_H

#include "support/Eventually.h"
#include "tools/common/FrameView.h"
#include "tools/common/HexText.h"

#include <gtest/gtest.h>

#include <modbus/modbus-rtu.h>
#include <modbus/modbus.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace simtest {

using qxtest::eventually;

using Bytes = std::vector<std::uint8_t>;

inline std::string hex(const Bytes& bytes)
{
    return qx::tools::hexText(bytes);
}

// The bytes followed by their CRC, low byte first.
inline Bytes withCrc(Bytes bytes)
{
    const std::uint16_t crc = qx::tools::frameCrc(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

// A case's name as a GoogleTest name: letters and digits kept, every other
// character an underscore ("9600 8E1, 11 bits" -> "9600_8E1__11_bits").
inline std::string caseName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return out;
}

// The name generator of a table of cases whose rows have a `name`.
struct CaseNames {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const
    {
        return caseName(row.param.name);
    }
};

// The host's end of the line, opened without touching its termios: what it
// reads shows the line settings the simulator made.
class RawLine {
public:
    explicit RawLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~RawLine()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool send(const Bytes& bytes)
    {
        return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Whatever is already there, without waiting.
    Bytes available()
    {
        Bytes out;
        std::uint8_t buffer[512];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        return out;
    }

    // Reads until `count` bytes arrived or `timeoutMs` passed.
    Bytes receive(std::size_t count, int timeoutMs = 2000)
    {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            const Bytes more = available();
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }

    // Reads until what arrived ends with `tail`, or `timeoutMs` passed; the
    // bytes before the tail. A pty hands bytes over asynchronously, so a
    // known reply after them is how to know that all of them arrived.
    Bytes receiveUntil(const Bytes& tail, int timeoutMs = 2000)
    {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const auto endsWithTail = [&] {
            return out.size() >= tail.size() && std::equal(tail.begin(), tail.end(), out.end() - static_cast<long>(tail.size()));
        };
        while (!endsWithTail()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return out;
            const Bytes more = available();
            out.insert(out.end(), more.begin(), more.end());
        }
        return Bytes(out.begin(), out.end() - static_cast<long>(tail.size()));
    }

private:
    int fd_;
};

// A libmodbus RTU master on the line, as a host other than the driver's.
class Master {
public:
    Master(const std::string& path, int station) : context_(modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1))
    {
        if (!context_)
            return;
        modbus_set_slave(context_, station);
        modbus_set_response_timeout(context_, 1, 0);
        if (modbus_connect(context_) != 0) {
            modbus_free(context_);
            context_ = nullptr;
        }
    }
    ~Master()
    {
        if (context_) {
            modbus_close(context_);
            modbus_free(context_);
        }
    }
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    modbus_t* get() const { return context_; }
    void setStation(int station) { modbus_set_slave(context_, station); }

private:
    modbus_t* context_;
};

} // namespace simtest

#endif
