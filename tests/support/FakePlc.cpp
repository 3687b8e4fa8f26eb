/*
 * Answers Modbus RTU requests out of two flat memories, one for coils and one for registers, each
 * beside a map of the addresses the area table covers. A request passes the frame and station
 * checks in answer(), meets any pending fault and goes to serve(), which refuses it or hands it to
 * serveRead() or serveWrite(). Tests reach the same memories by area and element. The mutex is
 * taken in answer(), misbehave(), requestsSeen() and the accessors taking a RegisterArea; private
 * helpers and the overloads by name leave it alone, because one thread must not lock a std::mutex
 * twice.
 */
#include "FakePlc.h"

#include "modbus/Crc16.h"

#include <cstring>

namespace qxtest {

namespace {

constexpr int kSpace = 0x10000; // Modbus addresses of coils and of registers
// Station, function, two address bytes, two for the value or quantity, and two of CRC.
constexpr int kRequestBytes = 8;   // every request but function 16
// The same eight bytes plus the byte count at index 6.
constexpr int kMultipleHeadBytes = 9; // function 16 without its values

// The largest quantities one request may carry in Modbus.
constexpr quint32 kMaxReadBits = 2000;
constexpr quint32 kMaxReadWords = 125;
constexpr quint32 kMaxWriteWords = 123;

enum Exception : quint8 { IllegalFunction = 1, IllegalAddress = 2, IllegalValue = 3 };

quint32 field(const QByteArray& bytes, int at)
{
    // High byte first, so 02 0A gives 0x020A. The casts to quint8 keep a byte of 0x80 or more from
    // being sign-extended where char is signed.
    return static_cast<quint32>(static_cast<quint8>(bytes[at])) << 8 | static_cast<quint8>(bytes[at + 1]);
}
void appendField(QByteArray& bytes, quint32 value)
{
    bytes.append(static_cast<char>((value >> 8) & 0xFFu));
    bytes.append(static_cast<char>(value & 0xFFu));
}

const qx::RegisterArea* areaNamed(const char* name)
{
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        if (std::strcmp(area.name, name) == 0)
            return &area;
    }
    return nullptr;
}

std::size_t at(quint32 address) { return static_cast<std::size_t>(address); }
quint32 modbusAddress(const qx::RegisterArea& area, int address)
{
    // Does no range check, so the accessors test inArea() before they index with the result.
    return static_cast<quint32>(area.modbusBase + address);
}

} // namespace

QByteArray withCrc(const QByteArray& bytes)
{
    const unsigned crc = qx::modbusCrc16(bytes.constData(), bytes.size());
    QByteArray framed = bytes;
    framed.append(static_cast<char>(crc & 0xFFu));
    framed.append(static_cast<char>(crc >> 8));
    return framed;
}

FakePlc::FakePlc(int station)
    : station_(station), coils_(kSpace, 0), registers_(kSpace, 0), coilMapped_(kSpace, false),
      registerMapped_(kSpace, false)
{
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        std::vector<bool>& space = area.isBit() ? coilMapped_ : registerMapped_;
        for (int i = 0; i < area.capacity; ++i)
            space[at(modbusAddress(area, i))] = true;
    }
}

QByteArray FakePlc::answer(const QByteArray& request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++requestsSeen_;
    // Framing all but the last two bytes again must reproduce the request. The length test also
    // guarantees that the station and function bytes read below exist.
    if (request.size() < 4 || withCrc(request.left(request.size() - 2)) != request)
        return QByteArray();
    const int station = static_cast<quint8>(request[0]);
    // Handled ahead of the faults, so a broadcast uses none up. Whatever serve() returns is
    // dropped, a refusal included.
    if (station == 0) {
        serve(request);
        return QByteArray();
    }
    if (station != station_)
        return QByteArray();

    // Picked before the count goes down: with 2 left, this request and the next one fail and the
    // third is answered normally.
    const Fault fault = faultsLeft_ > 0 ? fault_ : Fault::None;
    if (faultsLeft_ > 0)
        --faultsLeft_;
    switch (fault) {
    case Fault::Silent:
        return QByteArray();
    // Returns before serve(), so a refused write leaves the memory as it was. Function 3 comes
    // back as 0x83.
    case Fault::Exception: {
        QByteArray refusal(1, request[0]);
        refusal.append(static_cast<char>(static_cast<quint8>(request[1]) | 0x80u));
        refusal.append(static_cast<char>(exceptionCode_));
        return withCrc(refusal);
    }
    default:
        break;
    }
    QByteArray reply = serve(request);
    // XOR with a nonzero constant changes the byte whatever its value, so the altered CRC can
    // never match by chance.
    if (fault == Fault::BadCrc)
        reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0x5A);
    else if (fault == Fault::ShortReply)
        reply.chop(1);
    return reply;
}

// The reply to a request whose CRC was good, the memory changed by a write.
QByteArray FakePlc::serve(const QByteArray& request)
{
    const int function = static_cast<quint8>(request[1]);
    QByteArray reply(1, request[0]);
    // Works only while reply holds just the station byte, as it does at each refusal below.
    const auto refuse = [&](quint8 code) {
        reply.append(static_cast<char>(function | 0x80));
        reply.append(static_cast<char>(code));
        return withCrc(reply);
    };
    // The order of the checks decides the code sent back: function, then length and quantity, then
    // address. An unknown function in a short request therefore gets 1, not 3.
    if (function != 1 && function != 3 && function != 5 && function != 6 && function != 16)
        return refuse(IllegalFunction);
    // Also keeps the field() reads at bytes 2 to 5 inside the request.
    if (request.size() < kRequestBytes)
        return refuse(IllegalValue);
    const quint32 address = field(request, 2);
    if (function == 1 || function == 3) {
        if (request.size() != kRequestBytes)
            return refuse(IllegalValue);
        const quint32 quantity = field(request, 4);
        if (quantity < 1 || quantity > (function == 1 ? kMaxReadBits : kMaxReadWords))
            return refuse(IllegalValue);
        if (!mapped(function == 1 ? coilMapped_ : registerMapped_, address, quantity))
            return refuse(IllegalAddress);
        return withCrc(reply.append(serveRead(function, address, quantity)));
    }
    return serveWrite(request, function, address);
}

QByteArray FakePlc::serveRead(int function, quint32 address, quint32 quantity)
{
    QByteArray body(1, static_cast<char>(function));
    if (function == 1) {
        // Rounds up, so 10 coils take 2 bytes. Coil i goes to bit i % 8 of byte i / 8, lowest bit
        // first: the tenth (i = 9) is bit 1 of byte 1.
        const quint32 bytes = (quantity + 7) / 8;
        body.append(static_cast<char>(bytes));
        QByteArray packed(static_cast<int>(bytes), '\0');
        for (quint32 i = 0; i < quantity; ++i) {
            if (coils_[at(address + i)])
                packed[static_cast<int>(i / 8)] = static_cast<char>(packed[static_cast<int>(i / 8)] | (1 << (i % 8)));
        }
        return body.append(packed);
    }
    // Fits its single byte, since serve() has limited quantity to 125 and the count to 250.
    body.append(static_cast<char>(2 * quantity));
    for (quint32 i = 0; i < quantity; ++i)
        appendField(body, registers_[at(address + i)]);
    return body;
}

// Functions 5, 6 and 16: the memory changed, the 8-byte confirmation.
QByteArray FakePlc::serveWrite(const QByteArray& request, int function, quint32 address)
{
    QByteArray reply = request.left(2);
    const auto refuse = [&](quint8 code) {
        reply[1] = static_cast<char>(function | 0x80);
        return withCrc(reply.append(static_cast<char>(code)));
    };
    const quint32 value = field(request, 4);
    if (function == 16) {
        const quint32 quantity = value;
        // The stated byte count and the real length must both agree with the quantity: 2 registers
        // need a count of 4 and 9 + 4 = 13 bytes.
        const bool framed = request.size() >= kMultipleHeadBytes &&
                            static_cast<quint8>(request[6]) == 2 * quantity &&
                            request.size() == kMultipleHeadBytes + static_cast<int>(2 * quantity);
        if (quantity < 1 || quantity > kMaxWriteWords || !framed)
            return refuse(IllegalValue);
        // The whole range is checked before the first register is stored, so a refused request
        // never leaves part of its values behind.
        if (!mapped(registerMapped_, address, quantity))
            return refuse(IllegalAddress);
        for (quint32 i = 0; i < quantity; ++i)
            registers_[at(address + i)] = static_cast<quint16>(field(request, 7 + 2 * static_cast<int>(i)));
        appendField(reply, address);
        appendField(reply, quantity);
        return withCrc(reply);
    }
    if (request.size() != kRequestBytes || (function == 5 && value != 0xFF00u && value != 0))
        return refuse(IllegalValue);
    if (!mapped(function == 5 ? coilMapped_ : registerMapped_, address, 1))
        return refuse(IllegalAddress);
    if (function == 5)
        coils_[at(address)] = value != 0 ? 1 : 0;
    else
        registers_[at(address)] = static_cast<quint16>(value);
    // The confirmation is the request itself, whose CRC answer() has already verified, so none is
    // appended.
    return request;
}

bool FakePlc::mapped(const std::vector<bool>& space, quint32 address, quint32 quantity) const
{
    // The end may equal kSpace: address 0xFFFF with quantity 1 passes. The test must come before
    // the loop, which indexes space unchecked. Both numbers come from 16-bit fields, so the sum
    // cannot wrap.
    if (address + quantity > static_cast<quint32>(kSpace))
        return false;
    for (quint32 i = 0; i < quantity; ++i) {
        if (!space[at(address + i)])
            return false;
    }
    return true;
}

void FakePlc::misbehave(Fault fault, int times, quint8 exceptionCode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces whatever was left of an earlier fault; a count of 0 ends it at once.
    fault_ = fault;
    faultsLeft_ = times;
    exceptionCode_ = exceptionCode;
}

bool FakePlc::inArea(const qx::RegisterArea& area, int address)
{
    return address >= 0 && address < area.capacity;
}

bool FakePlc::bit(const qx::RegisterArea& area, int address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The isBit() test keeps a word area's address from being looked up among the coils; such a
    // call gives false.
    return area.isBit() && inArea(area, address) && coils_[at(modbusAddress(area, address))] != 0;
}

void FakePlc::setBit(const qx::RegisterArea& area, int address, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (area.isBit() && inArea(area, address))
        coils_[at(modbusAddress(area, address))] = on ? 1 : 0;
}

quint16 FakePlc::word(const qx::RegisterArea& area, int address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !area.isBit() && inArea(area, address) ? registers_[at(modbusAddress(area, address))] : quint16{0};
}

void FakePlc::setWord(const qx::RegisterArea& area, int address, quint16 value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!area.isBit() && inArea(area, address))
        registers_[at(modbusAddress(area, address))] = value;
}

bool FakePlc::bit(const char* areaName, int address) const
{
    const qx::RegisterArea* area = areaNamed(areaName);
    return area && bit(*area, address);
}

void FakePlc::setBit(const char* areaName, int address, bool on)
{
    if (const qx::RegisterArea* area = areaNamed(areaName))
        setBit(*area, address, on);
}

quint16 FakePlc::word(const char* areaName, int address) const
{
    const qx::RegisterArea* area = areaNamed(areaName);
    // The caller cannot tell an unknown name from a stored 0.
    return area ? word(*area, address) : quint16{0};
}

void FakePlc::setWord(const char* areaName, int address, quint16 value)
{
    if (const qx::RegisterArea* area = areaNamed(areaName))
        setWord(*area, address, value);
}

int FakePlc::requestsSeen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requestsSeen_;
}

} // namespace qxtest
