// The simulator's end of a serial line: a pseudo-terminal master or a real
// device, in raw mode so that every byte passes unchanged, cut into RTU
// frames by the 3.5-character silence.
#ifndef QX_TOOLS_QX_SIM_SERIAL_LINE_H
#define QX_TOOLS_QX_SIM_SERIAL_LINE_H

#include <cstdint>
#include <string>
#include <vector>

namespace qx::sim {

class SerialLine {
public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    bool openPty(std::string* error);
    bool openDevice(const std::string& path, int baud, char parity, int stopBits, std::string* error);
    bool isOpen() const { return fd_ >= 0; }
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
    // Writes all bytes; false when the line is gone or stays full for a second.
    bool write(const std::vector<std::uint8_t>& bytes, int wakeFd);
    const std::string& failure() const { return failure_; }

    static constexpr std::size_t kMaxFrame = 256;

private:
    Wait waitReadable(int wakeFd, long timeoutUs);
    bool readAvailable(std::vector<std::uint8_t>* into);

    int fd_ = -1;
    int ptySlaveFd_ = -1;  // held open so the pair survives hosts that come and go
    std::string path_;
    long gapUs_ = 0;
    std::vector<std::uint8_t> pending_;
    std::string failure_;
};

// The length of a complete request whose first bytes are `frame`, or 0 when
// it cannot be told (yet): too few bytes or a function of unknown layout.
std::size_t requestLength(const std::vector<std::uint8_t>& frame);

} // namespace qx::sim

#endif
