// An in-process Modbus RTU slave for tests: it answers request bytes from
// its own memory of the PLC's 13 areas as a real slave would, and misbehaves
// on command. Coils sit at each bit area's Modbus base, holding registers at
// each word area's base, as many as the area table gives; any other Modbus
// address is answered with exception 2.
//
// Depends on Qt Core, the area table and the CRC only, so that test programs
// of every kind (unit, stress, benchmark, a Windows loader test) can link it.
// All members may be called from any thread.
#ifndef QX_TESTS_SUPPORT_FAKE_PLC_H
#define QX_TESTS_SUPPORT_FAKE_PLC_H

#include "registers/RegisterArea.h"

#include <QByteArray>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace qxtest {

class FakePlc {
public:
    enum class Fault {
        None,
        Silent,     // the request is lost: no effect, no reply
        BadCrc,     // the request is served, the reply's last CRC byte is altered
        ShortReply, // the request is served, the reply lacks its last byte
        Exception,  // the request is refused with an exception reply (5 bytes)
    };

    explicit FakePlc(int station = 1);

    // The reply to one request; empty when a slave stays silent: a broadcast
    // (station 0, whose writes still apply), another station, a damaged
    // request, or a fault on command.
    QByteArray answer(const QByteArray& request);

    // Misbehaves on the next `times` requests addressed to this station
    // (broadcasts do not count), then answers normally again.
    void misbehave(Fault fault, int times = 1, quint8 exceptionCode = 0x04);

    // Memory by area and element address; outside the area a read gives
    // 0 and a write changes nothing. By name: an unknown name gives 0 too.
    bool bit(const qx::RegisterArea& area, int address) const;
    void setBit(const qx::RegisterArea& area, int address, bool on);
    quint16 word(const qx::RegisterArea& area, int address) const;
    void setWord(const qx::RegisterArea& area, int address, quint16 value);
    bool bit(const char* areaName, int address) const;
    void setBit(const char* areaName, int address, bool on);
    quint16 word(const char* areaName, int address) const;
    void setWord(const char* areaName, int address, quint16 value);

    // Requests handed to answer() so far, of any station and any state.
    int requestsSeen() const;

private:
    QByteArray serve(const QByteArray& request);
    QByteArray serveRead(int function, quint32 address, quint32 quantity);
    QByteArray serveWrite(const QByteArray& request, int function, quint32 address);
    bool mapped(const std::vector<bool>& space, quint32 address, quint32 quantity) const;
    static bool inArea(const qx::RegisterArea& area, int address);

    const int station_;
    mutable std::mutex mutex_;
    std::vector<quint8> coils_;
    std::vector<quint16> registers_;
    std::vector<bool> coilMapped_;
    std::vector<bool> registerMapped_;
    Fault fault_ = Fault::None;
    int faultsLeft_ = 0;
    quint8 exceptionCode_ = 0x04;
    int requestsSeen_ = 0;
};

// The request or reply bytes followed by their CRC, low byte first.
QByteArray withCrc(const QByteArray& bytes);

} // namespace qxtest

#endif
