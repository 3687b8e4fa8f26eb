// qx-host's command line.
#ifndef QX_HOST_OPTIONS_H
#define QX_HOST_OPTIONS_H

#include "exchange/PollSettings.h"
#include "exchange/VariableFormat.h"
#include "line/LineSettings.h"
#include "session/ScanRange.h"
#include "session/SessionSettings.h"
#include "tools/common/FaultKind.h"
#include "tools/common/Result.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <string>

namespace qx::host {

// AREA:ADDR[:COUNT] of --once, AREA:ADDR[:COUNT[:FORMAT]] of --read, or
// AREA:ADDR[:FORMAT]=V[,V...] of --write, before the driver has checked the
// address. AREAADDR (V100) and a lower-case area are taken too.
struct TargetText {
    QString area;
    QString address;
    int count = 1;
    // Writes only: the values as given, read in the target's format once
    // that is known; a string's whole text is one value.
    QStringList values;
    bool formatGiven = false; // writes and reads
    ValueFormat format;       // with formatGiven
};

// A fault the simulated PLC injects, with its probability (--sim-fault).
struct SimFaultRate {
    qx::tools::FaultKind fault = qx::tools::FaultKind::NoReply;
    double probability = 0;
};

// What to print instead of polling.
enum class InfoRequest { None, Help, Version, Areas, Ports };

struct Options {
    InfoRequest info = InfoRequest::None;
    LineSettings line;
    bool simulate = false;
    bool unpaced = false;  // the simulated PLC answers at once, not at the line's pace
    QString driverPath;   // empty: the driver beside the program
    QString varsPath;     // empty: the shipped example
    PollSettings poll;
    QList<TargetText> writes;
    QList<TargetText> onceReads;
    QList<TargetText> reads;  // --read: polled with the variables file's lines
    SessionSettings run;  // cycles, duration and interval
    bool trace = false;
    QString traceFile;    // empty: the trace goes to standard error
    bool json = false;
    ValueFormat format = ValueFormat::U16; // of word variables without a format column
    ByteOrder byteOrder = ByteOrder::CDAB; // of 32- and 64-bit values
    int addressBase = 0;  // of the table's decimal Modbus addresses: 1 numbers them as other pollers do
    QString logPath;      // empty: no log
    bool wideLog = false; // --log-layout wide: a row per cycle, a column per element
    QString chartPath;    // --chart: empty, no chart page
    QString fromLogPath;  // --from-log: the chart of this log, no polling
    bool ascii = false;   // the trend column in ASCII
    unsigned seed = 1;    // the simulated PLC's fault dice
    QList<SimFaultRate> simFaults;
    std::string helpText; // with info Help: the usage and every option
    // Finding the PLC instead of polling: its stations (--scan), or its
    // line settings too (--scan-line).
    bool scan = false;
    bool scanLine = false;
    ScanRange scanRange;
    // A serial device server (--port tcp://HOST:PORT): the network's share
    // of each time-out, set into line.networkAllowanceMs, and whether a
    // dropped connection is made again.
    int tcpAllowanceMs = 100;
    bool reconnect = false;
};

// The options of the arguments (program name first), or a one-line message
// naming the option for a bad one. --help and --help-all give info Help
// with the help text.
qx::tools::Result<Options> parseOptions(const QStringList& arguments);

// "AREA:ADDR[:FORMAT]=V[,V...]" and "AREA:ADDR[:COUNT]", or a message naming the text.
qx::tools::Result<TargetText> parseWrite(const std::string& text);
qx::tools::Result<TargetText> parseOnce(const std::string& text);
// "AREA:ADDR[:COUNT[:FORMAT]]" of --read, or a message naming the text.
qx::tools::Result<TargetText> parseRead(const std::string& text);
// "KIND=P" of --sim-fault, or a message.
qx::tools::Result<SimFaultRate> parseSimFault(const std::string& text);

} // namespace qx::host

#endif
