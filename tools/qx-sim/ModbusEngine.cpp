#include "tools/qx-sim/ModbusEngine.h"

#include <modbus/modbus-rtu.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx::sim {

ModbusEngine::~ModbusEngine()
{
    if (context_)
        modbus_free(context_); // does not close the socket, which is ours
    if (engineFd_ >= 0)
        ::close(engineFd_);
    if (relayFd_ >= 0)
        ::close(relayFd_);
}

tools::Status ModbusEngine::open()
{
    if (context_)
        return {};
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return tools::failure(std::string("cannot create the protocol relay: ") + std::strerror(errno));
    // The device name is never opened: the context works on the socket.
    context_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    if (!context_) {
        const tools::Failure failed = tools::failure(std::string("cannot create the Modbus engine: ") + modbus_strerror(errno));
        ::close(pair[0]);
        ::close(pair[1]);
        return failed;
    }
    engineFd_ = pair[0];
    relayFd_ = pair[1];
    modbus_set_socket(context_, engineFd_);
    // The whole frame is in the pair before libmodbus reads: a short wait
    // only tells a frame cut short. An exception reply makes libmodbus sleep
    // for the response time-out before flushing, so that is kept minimal too.
    modbus_set_indication_timeout(context_, 0, 2000);
    modbus_set_byte_timeout(context_, 0, 2000);
    modbus_set_response_timeout(context_, 0, 1);
    modbus_set_error_recovery(context_, MODBUS_ERROR_RECOVERY_NONE);
    return {};
}

void ModbusEngine::drain(int fd)
{
    std::uint8_t buffer[512];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

bool ModbusEngine::accept(const std::vector<std::uint8_t>& frame, int station, std::vector<std::uint8_t>* request)
{
    drain(engineFd_);
    if (frame.size() < 4 || frame.size() > MODBUS_RTU_MAX_ADU_LENGTH)
        return false;
    if (::write(relayFd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return false;
    modbus_set_slave(context_, station);
    request->assign(MODBUS_MAX_ADU_LENGTH, 0);
    const int length = modbus_receive(context_, request->data());
    // What libmodbus left unread belongs to no request of the frame's layout:
    // the frame as a whole is not one request.
    std::uint8_t extra;
    const bool leftOver = ::read(engineFd_, &extra, 1) > 0;
    drain(engineFd_);
    if (length <= 0 || leftOver || static_cast<std::size_t>(length) != frame.size())
        return false;
    request->resize(static_cast<std::size_t>(length));
    return true;
}

std::vector<std::uint8_t> ModbusEngine::takeOutput()
{
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(relayFd_, buffer, sizeof buffer);
        if (n <= 0)
            return out;
        out.insert(out.end(), buffer, buffer + n);
    }
}

std::vector<std::uint8_t> ModbusEngine::reply(const std::vector<std::uint8_t>& request, modbus_mapping_t* memory)
{
    takeOutput();
    modbus_reply(context_, request.data(), static_cast<int>(request.size()), memory);
    return takeOutput();
}

std::vector<std::uint8_t> ModbusEngine::exception(const std::vector<std::uint8_t>& request, unsigned code)
{
    takeOutput();
    modbus_reply_exception(context_, request.data(), code);
    return takeOutput();
}

} // namespace qx::sim
