// The serial line as the polling loop uses it: a pseudo-terminal, a real
// device, or a fake in the unit tests.
#ifndef QX_HOST_TRANSPORT_H
#define QX_HOST_TRANSPORT_H

#include "line/LineSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace qx::host {

class Transport {
public:
    virtual ~Transport() = default;

    // Discards every byte received and not read yet.
    virtual void dropInput() = 0;
    // Puts the bytes on the line; false when the line refused them.
    virtual bool send(const QByteArray& bytes) = 0;
    // Collects bytes until at least `expected` arrived or `deadline` passed,
    // and returns all of them (possibly none, possibly more than expected).
    // `paceFor` (at least `expected`): on a line whose characters come at a
    // known pace, the wait may first sleep until that many can be in, and
    // then takes all of them at one wake-up.
    virtual QByteArray receive(int expected, int paceFor, Clock::time_point deadline) = 0;
    // The first `bytes` taken since send() were the adapter's echo of the
    // request, not its reply: the reply's own bytes count from there.
    virtual void echoTaken(int bytes) { (void)bytes; }
    // A flag that, once set, ends a receive() wait within a few
    // milliseconds; null for none.
    virtual void setStopFlag(const std::atomic<bool>* stop) { (void)stop; }
    // The last failure, in one line.
    virtual QString errorText() const = 0;
    // What opening the line set up or could not, for the opening lines
    // (the adapter's latency, the RS-485 delays); none by default.
    virtual QStringList openingNotes() const { return QStringList(); }
    // True once the device has gone away (unplugged, or the other end of a
    // pseudo-terminal closed): no exchange can work on this line any more.
    virtual bool lineLost() const { return false; }
};

} // namespace qx::host

#endif
