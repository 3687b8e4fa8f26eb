/*
 * Imitates what a serial line does to bytes: an echoed request, replies released in latency-timer
 * bursts, and characters misread by a receiver at other settings. hostLine reads a terminal's
 * settings, sameLine compares two of them, and asHeard samples the sender's bit levels as the
 * receiver would.
 */
#include "tools/qx-sim/LineQuirks.h"

#include "tools/common/AnyBaudRate.h"

#include <cmath>
#include <termios.h>

namespace qx::sim {

bool echoRequest(SerialLine& line, const Bytes& frame, int wakeFd)
{
    return line.write(frame, wakeFd);
}

bool writeInBursts(SerialLine& line, const Bytes& bytes, SerialLine::Clock::time_point start, int latencyMs,
                   int wakeFd)
{
    // The latency must be above 0, or the release time would never move on and the loop would not
    // end.
    const auto tick = std::chrono::milliseconds(latencyMs);
    const SerialLine::Clock::time_point from = std::max(start, SerialLine::Clock::now());
    std::size_t sent = 0;
    for (SerialLine::Clock::time_point release = from + tick; sent < bytes.size(); release += tick) {
        // The characters whose last bit is in by this tick.
        std::size_t due = sent;
        // With 16 ms at 9600 baud and 10-bit characters of about 1.04 ms, 15 are complete by the
        // first tick and 30 by the second.
        while (due < bytes.size() && from + line.format().frameTime(due + 1) <= release)
            ++due;
        if (due == sent)
            continue;
        if (!line.pauseUntil(release, wakeFd))
            return false;
        if (!line.write(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                              bytes.begin() + static_cast<std::ptrdiff_t>(due)), wakeFd))
            return false;
        sent = due;
    }
    return true;
}

std::optional<tools::LineSettings> hostLine(int fd)
{
    termios tio{};
    const int baud = tools::currentBaudRate(fd);
    if (baud <= 0 || tcgetattr(fd, &tio) != 0)
        return std::nullopt;
    // Parity is not read and keeps its default; sameLine leaves it out too.
    tools::LineSettings line;
    line.baud = baud;
    line.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return line;
}

bool sameLine(const tools::LineSettings& a, const tools::LineSettings& b)
{
    return a.baud == b.baud && a.stopBits == b.stopBits;
}

namespace {

// The line's level during sender bit `bit` (idle high, start bit low, 8
// data bits low bit first, the stop bits high), for characters back to back.
bool levelAt(const Bytes& sent, int characterBits, long bit)
{
    if (bit < 0 || bit >= static_cast<long>(sent.size()) * characterBits)
        return true;
    const long inCharacter = bit % characterBits;
    if (inCharacter == 0)
        return false;
    if (inCharacter > 8)
        return true;
    return (sent[static_cast<std::size_t>(bit / characterBits)] >> (inCharacter - 1) & 1) != 0;
}

} // namespace

Bytes asHeard(const Bytes& sent, const tools::LineSettings& spoken, const tools::LineSettings& heard)
{
    const int senderBits = 1 + 8 + spoken.stopBits;
    // A receiver's bit, in sender bits.
    const double ratio = static_cast<double>(spoken.baud) / heard.baud;
    // floor keeps a time just before 0 in bit -1, which is idle, where a plain cast would give bit
    // 0.
    const auto level = [&](double at) { return levelAt(sent, senderBits, static_cast<long>(std::floor(at))); };
    const double end = static_cast<double>(sent.size()) * senderBits;
    Bytes out;
    // The receiver looks for a start bit's falling edge a tenth of its bit at a time.
    const double step = ratio / 10;
    for (double at = 0; at < end;) {
        if (level(at)) {
            at += step;
            continue;
        }
        int value = 0;
        // Samples fall in the middle of each bit: 1.5 is the first data bit after the start bit,
        // 9.5 the first stop bit.
        for (int bit = 0; bit < 8; ++bit)
            value |= (level(at + ratio * (bit + 1.5)) ? 1 : 0) << bit;
        bool framed = true;
        for (int stop = 0; stop < heard.stopBits; ++stop)
            framed = framed && level(at + ratio * (9.5 + stop));
        // A character whose stop bit reads low is delivered as 0.
        out.push_back(static_cast<std::uint8_t>(framed ? value : 0));
        // The search resumes in the middle of the last stop bit, early enough to catch the next
        // start bit when the speeds differ a little.
        at += ratio * (9.5 + heard.stopBits - 1);
    }
    // Other settings can still yield the same bytes, such as 2 stop bits heard as 1. Inverting the
    // last byte makes the mismatch show.
    if (!sameLine(spoken, heard) && out == sent && !out.empty())
        out.back() = static_cast<std::uint8_t>(~out.back());
    return out;
}

} // namespace qx::sim
