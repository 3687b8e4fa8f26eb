// The host threads of the polling stress run: random calls into the driver,
// writes inside each thread's own ranges.
#include "StressRun.h"

#include <chrono>
#include <limits>

namespace qxstress {

// Picks a station per call: 1 on a single-station run, otherwise 1 or 2 with equal odds. With two
// stations and noise, one call in 40 gives 0 and one in 40 gives 3.
int Worker::station()
{
    if (!rig_.multiStation())
        return 1;
    // On the noisy line a few go out as broadcasts or to a station that
    // never answers.
    if (rig_.noisy() && below(20) == 0)
        return below(2) == 0 ? 0 : 3;
    return 1 + below(2);
}

QByteArray Worker::values(const RegisterArea& area, int count)
{
    // Several bytes that are not 1 are mixed in so that a driver treating every nonzero byte as on
    // would show up against what remember() records.
    static const char bitBytes[] = {0, 1, 1, 2, '\xFF'}; // only 1 means on
    QByteArray data;
    for (int i = 0; i < count * elementWidth(area); ++i)
        data.append(area.isBit() ? bitBytes[below(5)] : static_cast<char>(below(256)));
    return data;
}

// Keeps the newest value per element, so a later write to the same element replaces the earlier
// one. It records only where the outcome can be told from the writes: a quiet line, one station
// and a writable area.
void Worker::remember(const RegisterArea& area, int start, int count, const QByteArray& data)
{
    if (rig_.noisy() || rig_.multiStation() || !area.writable())
        return;
    for (int i = 0; i < count; ++i) {
        // Words come low byte first: bytes 0x34, 0x12 give 0x1234. The casts to quint8 keep a byte
        // such as 0xFF from turning negative and spoiling the upper bits.
        const int value = area.isBit() ? (data[i] == 1 ? 1 : 0)
                                       : (static_cast<quint8>(data[2 * i]) | static_cast<quint8>(data[2 * i + 1]) << 8);
        lastWritten[{qx::areaIndex(area), start + i}] = value;
    }
}

void Worker::run()
{
    while (!rig_.stopWorkers.load()) {
        rig_.watchdog.beat(slot_);
        const int pick = below(100);
        // The limit 45 must match the three filing branches below, the ones that add to the
        // driver's lists. A worker finding them full draws again, so it still beats the watchdog,
        // notices the stop flag and goes on with reads, rebuilds and bad calls.
        if (pick < 45 && !rig_.roomInLists()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (pick < 20)
            writeValues();
        else if (pick < 35)
            fileWrite();
        else if (pick < 45)
            fileOnceRead();
        else if (pick < 80)
            readValues();
        else if (pick < 81)
            rebuild();
        else
            badCall();
        std::this_thread::sleep_for(std::chrono::microseconds(below(50)));
    }
    rig_.watchdog.finish(slot_);
}

void Worker::writeValues()
{
    const RegisterArea& area = anyArea();
    const int length = ownLength(area);
    const int offset = below(length);
    // The count is cut to what is left of this worker's range, so threads with different indexes
    // never write the same element. With index 2, length 32 and offset 30, the start is 94 and at
    // most 2 elements are written.
    const int count = 1 + below(std::min(length - offset, area.isBit() ? 6 : 12));
    const int start = index_ * length + offset;
    const QByteArray data = values(area, count);
    const QString name = QString::fromLatin1(area.name);
    remember(area, start, count, data);
    const int result = rig_.driver.setRegisterData(name, start, station(), data, count);
    ++rig_.figures.valueWrites;
    // The arguments are valid here, so 0 counts as a fault just as reaching the list limit does.
    if (result < 1 || result >= kListLimit)
        rig_.ledger.fault("SetRegisterData " + name.toStdString() + " answered " + std::to_string(result));
}

void Worker::fileWrite()
{
    // One filing in 40 names an area from this list instead of a real one. The ledger still
    // expects its key, but remember() is skipped because no element of the real area is written.
    static const char* const strangers[] = {"x", "", "VV"};
    const RegisterArea& area = anyArea();
    const int length = ownLength(area);
    const int offset = below(length);
    const int count = area.isBit() ? 1 : 1 + below(std::min(length - offset, 4));

    VarInfo var;
    var.category = below(14);
    var.itemId = rig_.ledger.newItemId();
    var.access = 1;
    var.areaName = below(40) == 0 ? QString::fromLatin1(strangers[below(3)]) : QString::fromLatin1(area.name);
    var.station = station();
    var.startAddress = index_ * length + offset;
    var.count = count;
    var.data = values(area, count);

    Filing filing;
    filing.write = true;
    filing.category = var.category;
    filing.areaName = var.areaName;
    filing.pieces.push_back({var.areaName, var.station, var.startAddress, count, var.data, 0});
    if (var.areaName == QLatin1String(area.name))
        remember(area, var.startAddress, count, var.data);
    // Filed before the driver call, because a report could come before the call returns and would
    // then belong to a key the ledger does not know. A filing turned away at the limit is taken
    // back afterwards.
    rig_.ledger.file(var.itemId, filing);
    if (rig_.driver.addListWriteVar(var) >= kListLimit)
        rig_.ledger.refuse(var.itemId);
}

void Worker::fileOnceRead()
{
    const RegisterArea& area = anyArea();
    VarInfo var;
    var.category = below(14);
    var.itemId = rig_.ledger.newItemId();
    var.areaName = below(40) == 0 ? QStringLiteral("y") : QString::fromLatin1(area.name);
    var.station = station();
    // Reads change nothing, so they range over the whole plan and not only this worker's part. Up
    // to 40 elements may run past the plan's end.
    var.startAddress = below(Rig::planLength(area));
    var.count = 1 + below(40);
    // The noisy line also asks for elements the PLC does not have.
    if (rig_.noisy() && below(30) == 0)
        var.startAddress = area.capacity - 4;

    Filing filing;
    filing.category = var.category;
    filing.areaName = var.areaName;
    rig_.ledger.file(var.itemId, filing);
    const int result = rig_.driver.addListOnceReadVar(var);
    if (result < 1 || result >= kListLimit)
        rig_.ledger.refuse(var.itemId);
}

void Worker::readValues()
{
    const RegisterArea& area = anyArea();
    const int count = 1 + below(64);
    const int address = below(Rig::planLength(area) + 16);
    QByteArray values;
    const int result = rig_.driver.getRegisterData(QString::fromLatin1(area.name), address, station(), values, count);
    ++rig_.figures.valueReads;
    // Only the answer and the size are checked, since other threads may be changing the values
    // meanwhile. The address may lie up to 15 elements past the plan, and the full size is still
    // due: 10 elements of a two-byte area must give 20 bytes.
    if (result != 1 || values.size() != count * elementWidth(area))
        rig_.ledger.fault("GetRegisterData " + std::string(area.name) + " gave " + std::to_string(result)
                          + " with " + std::to_string(values.size()) + " bytes");
}

// A random part of the full plan, with records the planner must drop.
void Worker::rebuild()
{
    const QList<AddrInfo> full = rig_.fullPlan();
    QList<AddrInfo> plan;
    for (const AddrInfo& var : full) {
        // Keeps about two records in three, so the set of polled variables changes from one
        // rebuild to the next while other threads go on calling.
        if (below(3) != 0)
            plan.append(var);
    }
    AddrInfo stranger;
    stranger.areaName = QStringLiteral("x");
    stranger.count = 8;
    plan.append(stranger);
    AddrInfo empty;
    empty.areaName = QStringLiteral("V");
    empty.count = 0;
    plan.insert(below(plan.size() + 1), empty);
    AddrInfo negative;
    negative.areaName = QStringLiteral("M");
    // Covers -9 to -6, wholly below the area's first element.
    negative.startAddress = -9;
    negative.count = 4;
    plan.insert(below(plan.size() + 1), negative);
    if (rig_.noisy() && below(4) == 0) {
        AddrInfo pastTheEnd; // read by the planner, refused by the PLC
        pastTheEnd.areaName = QStringLiteral("V");
        // Two of the six elements exist and four lie beyond the area.
        pastTheEnd.startAddress = qx::findArea(QStringLiteral("V"))->capacity - 2;
        pastTheEnd.count = 6;
        pastTheEnd.station = 1;
        plan.append(pastTheEnd);
    }
    // One rebuild in 50 passes an empty list, leaving nothing to poll until a later rebuild.
    rig_.driver.reCreatReadVarList(below(50) == 0 ? QList<AddrInfo>() : plan);
    ++rig_.figures.rebuilds;
}

// Arguments every call must refuse or ignore without filing anything; a
// report for one of them is a fault, as the ledger never filed its key.
void Worker::badCall()
{
    Tovrena_QX_Series& driver = rig_.driver;
    const RegisterArea& area = anyArea();
    const QString name = QString::fromLatin1(area.name);
    // A marker: a refused read must leave the caller's buffer as it was, which cases 3 and 4
    // check.
    QByteArray values("keep");
    const QByteArray data(4, 1);
    VarInfo var;
    // Takes a fresh key but never files it, so a report for it cannot be mistaken for one of a
    // real request.
    var.itemId = rig_.ledger.newItemId();
    var.areaName = name;
    bool refused = true;
    switch (below(9)) {
    case 0: refused = driver.setRegisterData(name, -1 - below(1000), 1, data, 2) == 0; break;
    case 1: refused = driver.setRegisterData(name, 3, 1, data, -below(3)) == 0; break;
    case 2: refused = driver.setRegisterData(QStringLiteral("Q"), 3, 1, data, 2) == 0; break;
    case 3:
        refused = driver.getRegisterData(name, -1, 1, values, 4) == 0 && values == "keep";
        break;
    case 4:
        refused = driver.getRegisterData(QString(), 2, 1, values, 4) == 1 && values == "keep";
        break;
    case 5:
        var.startAddress = -1 - below(5);
        var.count = 4;
        refused = driver.addListOnceReadVar(var) == 0;
        break;
    case 6: // past the area's end: the elements beyond it read as 0
        values.clear();
        refused = driver.getRegisterData(name, area.capacity - 2, station(), values, 10) == 1
                  && values.size() == 10 * elementWidth(area)
                  && values.mid(2 * elementWidth(area)) == QByteArray(8 * elementWidth(area), '\0');
        break;
    case 7: // nothing of it lies where a request can reach
        // Start plus count does not fit in an int, so this also tries the driver's range
        // arithmetic. Here and in the default case the answer is not checked; only a report for
        // the unfiled key would show a fault.
        var.startAddress = std::numeric_limits<int>::max() - below(3);
        var.count = std::numeric_limits<int>::max();
        driver.addListOnceReadVar(var);
        break;
    default:
        var.startAddress = below(64);
        var.count = -below(3);
        driver.addListOnceReadVar(var);
        break;
    }
    ++rig_.figures.badCalls;
    if (!refused)
        rig_.ledger.fault("a call with bad arguments was not refused on " + name.toStdString());
}

} // namespace qxstress
