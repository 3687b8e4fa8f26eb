// Finding the PLC: each station of a range asked for one register, with a
// time-out short enough that a silent station costs little. A station that
// answers, even with an exception, is present; one whose reply is broken
// (bad CRC, wrong length) is "something answers": a device at other line
// settings, or two stations at one address.
#ifndef QX_HOST_STATION_SCAN_H
#define QX_HOST_STATION_SCAN_H

#include "exchange/HostLoop.h"
#include "session/ScanRange.h"
#include "tools/common/Result.h"

#include <atomic>
#include <string>
#include <vector>

namespace qx::host {

enum class ScanAnswer { Answers, Exception, Something };

struct ScanHit {
    int station = 0;
    ScanAnswer answer = ScanAnswer::Answers;
    ReplyCause cause;             // Exception and Something: what came
    Clock::duration responseTime{};
};

struct ScanResult {
    ScanRange range;
    std::vector<ScanHit> hits;    // the stations that answered anything, in order
    int asked = 0;                // stations asked before the scan ended
    bool stopped = false;         // a stop request or a failed line ended it early
    Clock::duration elapsed{};
    int timeoutMs = 0;            // the reply time-out each station had

    // A station answered with a sound frame (data or an exception).
    bool found() const;
};

// A station's time to act on the one-register read of a scan, in the
// scan's time-out: far less than a polled PLC is given, as most stations
// in a range are absent.
inline constexpr int kScanTurnaroundMs = 50;
// A read of one register is answered in this many bytes.
inline constexpr int kScanReplyLength = 7;

// The poll settings a scan's HostLoop needs: every request to its own
// station, no retry.
PollSettings scanPollSettings();

// Asks every station of `range` in turn over `loop` (made with
// scanPollSettings()); `onHit` is told of each station that answers.
class StationScan : private ExchangeObserver {
public:
    StationScan(HostLoop& loop, const ScanRange& range);
    ScanResult run(const std::atomic<bool>& stop, const std::function<void(const ScanHit&)>& onHit);

private:
    void variablesSet(const QList<Variable>&, int) override {}
    void carried(int foreignFrames) override { foreignFrames_ = foreignFrames; }
    void exchanged(const Exchange& exchange) override { last_ = exchange; }
    void reported(const Report&) override {}

    HostLoop& loop_;
    ScanRange range_;
    Exchange last_;
    int foreignFrames_ = 0; // frames that were no answer to the last request
};

} // namespace qx::host

#endif
