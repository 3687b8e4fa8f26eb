// The host's reads and writes of values: GetRegisterData and SetRegisterData
// on the local copy (registers/LocalValues.h), and the one rule of when a
// written value goes into it.
#include "driver/Driver.h"

using qx::RegisterArea;

// Offline (runMode not 2) the local copy is the only place a write goes, so
// it goes there at once. Online the value goes in when the write builder
// takes the piece, as its request leaves for the PLC: from then on the copy
// shows the value on its way, and the next read reply brings back the PLC's
// own. While the link is marked failed no request is answered, so a piece
// may wait in the WriteList for long: its value goes in as soon as it is
// filed, and the builder then leaves the copy alone.
bool Tovrena_QX_Series::mirrorsWrite(WriteStage stage) const
{
    switch (stage) {
    case WriteStage::Set:
        return !host_.comInfo || host_.comInfo->runMode != 2;
    case WriteStage::Filed:
        return linkFailed();
    case WriteStage::Built:
        return !linkFailed();
    }
    return false;
}

int Tovrena_QX_Series::getRegisterData(const QString& areaName, int address, int station,
                                       QByteArray& values, int count)
{
    if (address < 0)
        return 0;
    const RegisterArea* area = qx::findArea(areaName);
    if (!area || count < 1)
        return 1;
    const qint64 bytes = qint64{count} * (area->isBit() ? 1 : 2);
    if (bytes > qx::kMaxValueBytes)
        return 0;

    qx::MutexLocker lock(imageMutex_);
    if (values.size() < bytes)
        values.resize(static_cast<int>(bytes));
    qx::readLocalValues(values_, multiStation(), *area, address, station, count, values.data());
    return 1;
}

void Tovrena_QX_Series::writeLocalRegister(const VarInfo& piece)
{
    const RegisterArea* area = qx::findArea(piece.areaName);
    if (!area)
        return;
    qx::MutexLocker lock(imageMutex_);
    qx::writeLocalValues(values_, multiStation(), *area,
                         {piece.station, piece.startAddress, piece.count, piece.data});
}

int Tovrena_QX_Series::setRegisterData(const QString& areaName, int address, int station,
                                       const QByteArray& data, int count)
{
    if (address < 0)
        return 0;

    const ComInfo* info = host_.comInfo;
    VarInfo piece;
    piece.category = 0;
    piece.itemId = -1;
    piece.access = 1;
    piece.comRef1 = info ? info->comRef1 : 0;
    piece.comRef2 = info ? info->comRef2 : 0;
    piece.areaName = areaName;
    piece.station = multiStation() ? station : (info ? info->defaultStation : 0);

    if (mirrorsWrite(WriteStage::Set)) {
        piece.startAddress = address;
        piece.count = count;
        piece.data = data;
        writeLocalRegister(piece);
        return 1;
    }
    const RegisterArea* area = qx::findArea(areaName);
    if (!area)
        return 0;
    return queueWritePieces(*area, piece, address, data, count);
}

// Files a write's pieces (registers/LocalValues.h) in the WriteList.
int Tovrena_QX_Series::queueWritePieces(const RegisterArea& area, VarInfo& piece, int address,
                                        const QByteArray& data, int count)
{
    return qx::cutWritePieces(area, address, data, count, host_.comInfo->blockSize,
                              [&](const qx::WritePiece& cut) {
                                  piece.startAddress = cut.start;
                                  piece.count = cut.count;
                                  piece.data = cut.data;
                                  const int filed = addListWriteVar(piece);
                                  if (mirrorsWrite(WriteStage::Filed))
                                      writeLocalRegister(piece);
                                  return filed;
                              });
}
