// The runs that find the PLC instead of polling it: a scan of the
// stations on the open line, or of the line settings too.
#ifndef QX_HOST_FIELD_RUNS_H
#define QX_HOST_FIELD_RUNS_H

#include "app/Options.h"
#include "exchange/DriverApi.h"
#include "line/SerialTransport.h"

#include <atomic>

namespace qx::host {

// The reply time-out of a scan: the reply's line time and the silence
// before it, plus kScanTurnaroundMs, in whole milliseconds.
int scanTimeoutMs(const LineSettings& line);

// The common line settings in the order a scan tries them: the speeds most
// PLCs ship with first, parity E (Modbus's default), N and O, 1 and 2 stop bits.
std::vector<qx::tools::LineSettings> commonLineSettings();

// --scan on `line`, open with `settings`: exit 0 when a station answered
// with a sound frame, else 1.
int runScan(const Options& options, const DriverApi& api, Transport& line, const LineSettings& settings,
            const std::atomic<bool>& stop);
// --scan-line: `port` reopened at each common setting until a station
// answers; exit 0 with the setting printed as options, else 1.
int runLineScan(const Options& options, const DriverApi& api, SerialTransport& port, const LineSettings& settings,
                const std::atomic<bool>& stop);

} // namespace qx::host

#endif
