// What a scan found, as lines for a person and as a JSON report: each
// station that answered, and for a scan of the line settings, each setting
// tried and the one that works as options to paste.
#ifndef QX_HOST_SCAN_REPORT_H
#define QX_HOST_SCAN_REPORT_H

#include "session/StationScan.h"
#include "tools/common/LineSettings.h"

#include <QString>

#include <string>
#include <vector>

namespace qx::host {

// One line setting of a line scan: what the port refused, or what it found.
struct LineTry {
    qx::tools::LineSettings line;
    std::string refusal;   // the port would not take the setting; not tried
    ScanResult result;
};

// "station 2: answers in 12.4 ms", with an exception or the broken reply's cause.
QString scanHitLine(const ScanHit& hit);
// "stations 1-247: 1 answers (2); 247 asked in 15.2 s".
QString scanSummary(const ScanResult& result);
// "9600 baud 8N1: nothing answers, 3 asked in 0.2 s", or the refusal.
QString lineTryLine(const LineTry& attempt);
// "--baud 19200 --parity E --stop-bits 1 --station 2".
std::string pasteOptions(const qx::tools::LineSettings& line, int station);

// {"scan": {first, last, asked, seconds, stations: [...]}, "line", "exit"}.
std::string scanJson(const ScanResult& result, const std::string& device, const qx::tools::LineSettings& line,
                     int exitCode);
// {"lineScan": {tried: [...], found: {...} or null, seconds}, "exit"}.
std::string lineScanJson(const std::vector<LineTry>& tried, const std::string& device, double seconds,
                         int exitCode);

} // namespace qx::host

#endif
