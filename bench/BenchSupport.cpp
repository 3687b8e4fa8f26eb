/*
 * Supplies the benchmarks with line times, a host record, well-formed replies and repeatable
 * variable lists. realisticVariables draws its choices from one seeded Dice: first a cluster's
 * area, station, size and start, then its members one after another. An added or reordered draw
 * therefore changes the rest of the list for the same seed, and figures taken before and after no
 * longer measure the same work.
 */
#include "BenchSupport.h"

#include "modbus/Crc16.h"
#include "registers/RegisterArea.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace qx::bench {

double lineSeconds(int requestBytes, int replyBytes)
{
    // A read of one word has 8 bytes out and 7 back: 15 + 2 * 3.5 = 22 characters, 220 bits, about
    // 1.9 ms.
    const double characters = requestBytes + replyBytes + 2 * kFrameSilenceCharacters;
    return characters * kBitsPerCharacter / kBaud;
}

ComInfo benchComInfo(bool multiStation)
{
    ComInfo info{};
    info.blockSize = 125;
    info.defaultStation = 1;
    info.retryLimit = 3;
    info.multiStation = multiStation ? 1 : 0;
    info.runMode = 2;
    return info;
}

QByteArray correctReply(const QByteArray& request, int dataBytes)
{
    const char function = request.at(1);
    QByteArray reply;
    if (function == 1 || function == 3) {
        reply.append(request.at(0));
        reply.append(function);
        reply.append(static_cast<char>(dataBytes));
        for (int i = 0; i < dataBytes; ++i)
            reply.append(static_cast<char>(0x5A ^ i));
    } else if (function == 16) {
        // Station, function, start address and register count; the data bytes of the write are not
        // echoed.
        reply = request.left(6);
    } else {
        return request; // functions 5 and 6 are answered by their echo
    }
    // Modbus RTU sends the CRC low byte first, unlike its other 16-bit fields.
    const std::uint16_t crc = modbusCrc16(reply.constData(), reply.size());
    reply.append(static_cast<char>(crc & 0xFFu));
    reply.append(static_cast<char>(crc >> 8));
    return reply;
}

namespace {

// A small generator with the same sequence on every platform.
class Dice {
public:
    // Xorshift never leaves a zero state. A 32-bit seed cannot clear the constant's upper half, so
    // the state starts non-zero.
    explicit Dice(unsigned seed) : state_(0x9E3779B97F4A7C15ULL ^ seed) {}
    // A number in [0, n).
    int below(int n)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<int>(state_ % static_cast<std::uint64_t>(n));
    }
    bool percent(int p) { return below(100) < p; }

private:
    std::uint64_t state_;
};

// How often a cluster lands in each area, in per cent; words dominate.
struct AreaWeight {
    const char* name;
    int weight;
};
constexpr AreaWeight kAreaWeights[] = {
    {"V", 34}, {"M", 18}, {"X", 8}, {"Y", 8}, {"T", 4}, {"TCV", 5}, {"C", 3},
    {"CCV", 3}, {"AI", 5}, {"AQ", 4}, {"S", 4}, {"SM", 2}, {"SV", 2},
};

const RegisterArea& pickArea(Dice& dice)
{
    // The weights add up to 100, so each roll lands in the table: 55 passes V (55 - 34 = 21) and M
    // (21 - 18 = 3) and falls in X, as 3 < 8.
    int roll = dice.below(100);
    for (const AreaWeight& entry : kAreaWeights) {
        if (roll < entry.weight)
            return *findArea(QLatin1String(entry.name));
        roll -= entry.weight;
    }
    return *findArea(QStringLiteral("V"));
}

// Elements of one variable: mostly single bits and words, some 32-bit
// values and bytes of bits, now and then a text or a table.
int pickCount(Dice& dice, bool bits)
{
    const int roll = dice.below(100);
    if (bits)
        return roll < 85 ? 1 : roll < 97 ? 8 : 16;
    return roll < 70 ? 1 : roll < 92 ? 2 : roll < 98 ? 10 : 40;
}

} // namespace

QList<AddrInfo> realisticVariables(int count, int stations, unsigned seed)
{
    Dice dice(seed);
    QList<AddrInfo> vars;
    vars.reserve(count);
    while (vars.size() < count) {
        const RegisterArea& area = pickArea(dice);
        const int station = 1 + dice.below(std::max(1, stations));
        const int members = 4 + dice.below(29);
        int address = dice.below(std::max(1, area.lastAddress - 64));
        for (int m = 0; m < members && vars.size() < count; ++m) {
            // A variable another screen shows too.
            if (!vars.isEmpty() && dice.percent(15)) {
                // The repeat keeps its own area and station, and address does not move on.
                vars.append(vars.at(dice.below(vars.size())));
                continue;
            }
            AddrInfo var;
            var.areaName = QLatin1String(area.name);
            var.station = static_cast<quint8>(station);
            // Ends the variable at the last address: from 250 in an area ending at 255, ten
            // elements become 6.
            var.count = std::min(pickCount(dice, area.isBit()), area.lastAddress + 1 - address);
            var.startAddress = address;
            var.auxText = QStringLiteral("screen");
            vars.append(var);
            // Leaves a gap of 0 to 2 elements; the limit keeps address inside the area, so the
            // next count is at least 1.
            address = std::min(area.lastAddress, address + var.count + dice.below(3));
        }
    }
    return vars;
}

} // namespace qx::bench
