// What the benchmarks share: the driver objects they measure, the line time
// of a request and its reply, and the variable sets of a realistic project.
#ifndef QX_BENCH_BENCH_SUPPORT_H
#define QX_BENCH_BENCH_SUPPORT_H

#include "Tovrena_QX_Series.h"

#include <QByteArray>
#include <QList>

namespace qx::bench {

// The serial line the driver's cost is set against: 115,200 baud with
// 10 bits a character (start, 8 data, stop), and before every frame the
// 3.5 characters of silence that delimit RTU frames.
inline constexpr double kBaud = 115200.0;
inline constexpr double kBitsPerCharacter = 10.0;
inline constexpr double kFrameSilenceCharacters = 3.5;

// Seconds a request of `requestBytes` and its reply of `replyBytes` occupy
// the line, each with its leading silence.
double lineSeconds(int requestBytes, int replyBytes);

// The host's record as a typical project sets it: 125 words (1,000 bits)
// a request, station 1, three retries.
ComInfo benchComInfo(bool multiStation);

// The reply a PLC gives to `request` (a frame built by the driver) when all
// is well: function 1 or 3 with `dataBytes` of data, the echo of function 5
// or 6, the header echo of function 16; CRC appended.
QByteArray correctReply(const QByteArray& request, int dataBytes);

// `count` variables of the kind a project's screens poll: several areas,
// words more than bits, clusters of neighbouring addresses with small gaps,
// some 32-bit and text variables, and variables shown on several screens
// (repeats). With `stations` above 1 each cluster belongs to one of them.
// The same arguments give the same list.
QList<AddrInfo> realisticVariables(int count, int stations, unsigned seed);

} // namespace qx::bench

#endif
