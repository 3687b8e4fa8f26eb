// The host guide's minimal host loop. The serial line is the host's own;
// the loop only hands it each request and takes its reply.
#ifndef QX_EXAMPLES_MINIMAL_HOST_H
#define QX_EXAMPLES_MINIMAL_HOST_H

#include <QByteArray>
#include <QString>

// Sends a request and collects its reply: replyLength bytes, or nothing
// when replyLength is 0 (a broadcast). A real line first waits for 3.5
// characters of silence, drops stale input, and gives up collecting after a
// time-out that grows with replyLength, as the host console qx-host does.
class SerialLine {
public:
    virtual ~SerialLine() = default;
    virtual QByteArray exchange(const QByteArray& request, int replyLength) = 0;
};

// Loads the driver from `driverFile`, polls station 1 over `line` until a
// cycle is done and the write of V2 is reported, and prints what it read.
// 0 on success, 1 when the driver cannot be loaded or the polling failed.
int runMinimalHost(const QString& driverFile, SerialLine& line);

#endif
