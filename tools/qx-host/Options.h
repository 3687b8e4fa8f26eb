// qx-host's command line.
#ifndef QX_HOST_OPTIONS_H
#define QX_HOST_OPTIONS_H

#include "HostLoop.h"
#include "LineSettings.h"
#include "ValueFormat.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace qx::host {

// AREA:ADDR[:COUNT] of --once, or AREA:ADDR=V[,V...] of --write, before the
// driver has checked the address.
struct TargetText {
    QString area;
    QString address;
    int count = 1;
    QVector<int> values;  // writes only, as given (bits 0/1, words 0..65535)
};

// A fault the simulated PLC injects, with its probability (--sim-fault).
enum class SimFault { NoReply, BadCrc, Truncated, Garbage, Exception, Delay };

struct SimFaultRate {
    SimFault fault = SimFault::NoReply;
    double probability = 0;
};

// What to print instead of polling.
enum class InfoRequest { None, Help, Version, Areas };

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
    qint64 cycles = 0;    // 0: no limit
    double durationSeconds = 0; // 0: no limit
    bool trace = false;
    bool json = false;
    ValueFormat format = ValueFormat::U16; // of word variables without a format column
    WordOrder wordOrder = WordOrder::LoHi;
    QString logPath;      // empty: no log
    QString chartPath;    // --chart: empty, no chart page
    QString fromLogPath;  // --from-log: the chart of this log, no polling
    bool ascii = false;   // the trend column in ASCII
    int intervalMs = 0;   // between cycle starts; 0: back to back
    unsigned seed = 1;    // the simulated PLC's fault dice
    QList<SimFaultRate> simFaults;
};

// Fills `out` from the arguments (program name first). False with a
// one-line message for a bad one; for --help and --help-all `helpText` is
// set and `out->info` is Help.
bool parseOptions(const QStringList& arguments, Options* out, QString* error, QString* helpText);

// "AREA:ADDR=V[,V...]" and "AREA:ADDR[:COUNT]"; false with a message.
bool parseWrite(const QString& text, TargetText* out, QString* error);
bool parseOnce(const QString& text, TargetText* out, QString* error);
// "KIND=P" of --sim-fault; false with a message.
bool parseSimFault(const QString& text, SimFaultRate* out, QString* error);

} // namespace qx::host

#endif
