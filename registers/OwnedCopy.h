// Copies of Qt's implicitly shared values that share no data block with
// their source.
//
// A QByteArray or QString copy shares its source's data block, and the block
// is freed by whichever copy goes last, on whatever thread that is. The
// reference count that orders that free against earlier reads is an atomic
// inside QtCore. When the polling thread reads an entry under a lock and a
// host thread later drops the last copy outside it, nothing the program
// itself does orders the two: a race detector that does not see inside
// QtCore (ThreadSanitizer against a distribution's Qt) reports the free as a
// race, and a host that builds Qt without ordered reference counts would
// have one. So what the driver files into a list or a value store owns
// blocks of its own, and the last copy of a block is dropped either under
// the lock that guards it or on the one thread that holds it. It costs one
// small allocation per filed value, against milliseconds of line time.
#ifndef QX_REGISTERS_OWNED_COPY_H
#define QX_REGISTERS_OWNED_COPY_H

#include <QByteArray>
#include <QString>

namespace qx {

// The same bytes in a block of their own; a null array stays null.
inline QByteArray ownedBytes(const QByteArray& source)
{
    return source.isNull() ? QByteArray() : QByteArray(source.constData(), source.size());
}

// The same text in a block of its own; a null string stays null.
inline QString ownedText(const QString& source)
{
    return source.isNull() ? QString() : QString(source.constData(), source.size());
}

// `record` with its texts and value bytes in blocks of its own: the one
// way every entry of the driver's lists and every frame's copy of its entry
// is made, so that none shares a block with the host's record, with another
// entry or with a frame. `Record` is the host's VarInfo, whose header this
// folder does not see.
template <typename Record>
Record ownedRecord(const Record& record)
{
    Record copy = record;
    copy.areaName = ownedText(record.areaName);
    copy.auxText = ownedText(record.auxText);
    copy.data = ownedBytes(record.data);
    return copy;
}

} // namespace qx

#endif
