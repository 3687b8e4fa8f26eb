// The simulator's end of a serial line: a pseudo-terminal master or a real
// device, in raw mode so that every byte passes unchanged, cut into RTU
// frames by the 3.5-character silence. It tells when each frame would have
// ended on a real line, and writes a reply either at once or one character
// at a time at the line's pace.
#ifndef QX_TOOLS_QX_SIM_SERIAL_LINE_H
#define QX_TOOLS_QX_SIM_SERIAL_LINE_H

#include "tools/common/FrameView.h"
#include "tools/common/LineSettings.h"
#include "tools/common/Result.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::sim {

class SerialLine {
public:
    using Clock = std::chrono::steady_clock;

    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // A pseudo-terminal keeps no parity or stop bits: `format` only sets its
    // speed and the times that follow from the format. The settings are
    // the caller's to check (checkLine).
    tools::Status openPty(const tools::LineSettings& format);
    tools::Status openDevice(const std::string& path, const tools::LineSettings& format);
    // Listens on `address` (HOST:PORT or PORT) for one host at a time; a
    // host that goes is followed by the next that connects (SerialLineTcp.cpp).
    tools::Status openTcp(const std::string& address, const tools::LineSettings& format);
    const tools::LineSettings& format() const { return format_; }
    bool isOpen() const { return fd_ >= 0 || listenFd_ >= 0; }
    // The open line's descriptor (a pseudo-terminal's master), -1 when closed.
    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }
    void close();

    enum class Wait { Ready, Silent, Woken, Failed };

    // Waits for the next frame: the bytes up to the length its function code
    // gives a request, or up to a silence when that length is not known.
    // Bytes that follow a complete frame without a pause start the next one.
    // A frame longer than any RTU frame comes back with kMaxFrame + 1 bytes.
    // Woken when wakeFd becomes readable; Failed when the device went away.
    Wait readFrame(std::vector<std::uint8_t>* frame, int wakeFd);
    // Drops whatever arrives until the line has been silent for one frame gap:
    // after a bad frame the next request then starts on a clean line.
    Wait resync(int wakeFd);
    // When the last frame readFrame returned would have ended on a real line:
    // its first byte's arrival (or the end of the frame before it, if that
    // came later) and its length in characters after that.
    Clock::time_point frameEnd() const { return frameEnd_; }
    // Writes all bytes; false when the line is gone or stays full for a second.
    bool write(const std::vector<std::uint8_t>& bytes, int wakeFd);
    // Writes the bytes one by one, each when its last bit would have left a
    // real line whose frame starts at `start` (or now, if that has passed);
    // false as write(), or when woken.
    bool writePaced(const std::vector<std::uint8_t>& bytes, Clock::time_point start, int wakeFd);
    // Waits until `deadline`; false when woken first.
    bool pauseUntil(Clock::time_point deadline, int wakeFd) const;
    const std::string& failure() const { return failure_; }

    static constexpr std::size_t kMaxFrame = tools::FrameView::kMaxFrame;

private:
    Wait waitReadable(int wakeFd, long timeoutUs);
    // Without a host connection: waits for one; Ready once it is made.
    Wait acceptHost(int wakeFd, long timeoutUs);
    // The host's connection closed: the line waits for the next.
    void dropHost();
    bool readAvailable(std::vector<std::uint8_t>* into);
    void endFrame(std::size_t length, Clock::time_point firstByte);

    int fd_ = -1;
    int ptySlaveFd_ = -1;  // held open so the pair survives hosts that come and go
    int listenFd_ = -1;    // a device server's listening socket; fd_ is then the host's connection
    std::string path_;
    tools::LineSettings format_;
    long gapUs_ = 0;
    std::vector<std::uint8_t> pending_;
    Clock::time_point lastRead_;     // when readAvailable last took bytes
    Clock::time_point pendingSince_; // when the bytes in pending_ came in
    Clock::time_point frameEnd_;
    std::string failure_;
};

} // namespace qx::sim

#endif
