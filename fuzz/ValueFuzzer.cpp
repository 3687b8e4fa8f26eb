// Fuzz target: the host's value calls, GetRegisterData and SetRegisterData,
// with any area name, address, station, count (within a bound that keeps an
// input fast) and data, offline and online, one station or many, the link up
// or marked failed; online writes are then served by the polling cycle.
//
// A model of the PLC's memory as the host must see it is kept beside the
// driver: every value read back equals what was written last (0 where
// nothing was, and outside an area), every write piece has the shape and
// bytes the write rules give, and the write list never passes its bound.
#include "FuzzSupport.h"
#include "driver/DriverTestAccess.h"

#include <map>
#include <utility>
#include <vector>

namespace {

using qx::RegisterArea;
using qxfuzz::FuzzInput;

constexpr int kMaxSteps = 200;
constexpr int kBurstLimit = 5;
// Largest count of a read whose bytes the driver allocates: a read of any
// count up to 2^30 bytes is served, and its cost grows with the count.
constexpr int kCountBound = 4096;

// The values the host should read back: per area, for the image and for
// each station of multi-station mode, one entry per element.
class ValueModel {
public:
    quint16 value(bool multi, int station, const RegisterArea& area, qint64 address) const
    {
        if (address < 0 || address >= area.capacity)
            return 0;
        const auto found = store_.find(key(multi, station, area));
        return found == store_.end() ? quint16{0} : found->second[static_cast<std::size_t>(address)];
    }

    // What WriteLocalRegister does with a piece: elements inside the area
    // that have their source bytes take them, all others stay.
    QX_FUZZ_UNTRACED void apply(const VarInfo& piece, bool multi)
    {
        const RegisterArea* area = qx::findArea(piece.areaName);
        if (!area)
            return;
        std::vector<quint16>& values = store_[key(multi, piece.station, *area)];
        values.resize(static_cast<std::size_t>(area->capacity));
        const QByteArray& data = piece.data;
        const qint64 available = area->isBit() ? data.size() : data.size() / 2;
        for (qint64 i = 0; i < qMin<qint64>(piece.count, available); ++i) {
            const qint64 address = qint64{piece.startAddress} + i;
            if (address < 0 || address >= area->capacity)
                continue;
            const int at = static_cast<int>(i);
            values[static_cast<std::size_t>(address)] = area->isBit()
                ? quint16{data[at] == 1}
                : static_cast<quint16>(static_cast<quint8>(data[2 * at]) | static_cast<quint8>(data[2 * at + 1]) << 8);
        }
    }

private:
    using Key = std::pair<qint64, int>;
    static constexpr qint64 kImage = qint64{1} << 40; // not a station

    static Key key(bool multi, int station, const RegisterArea& area)
    {
        return {multi ? qint64{station} : kImage, qx::areaIndex(area)};
    }

    std::map<Key, std::vector<quint16>> store_;
};

class ValueRun {
public:
    explicit ValueRun(FuzzInput& in) : in_(in)
    {
        info_.multiStation = in.byte() % 2;
        info_.runMode = in.byte() % 4;
        info_.blockSize = in.number();
        info_.defaultStation = in.byte();
        info_.comRef1 = in.signedByte();
        info_.comRef2 = in.signedByte();
        driver_.setComInfo(&info_);
    }

    void run()
    {
        for (int step = 0; step < kMaxSteps && !in_.exhausted(); ++step) {
            switch (in_.byte() % 4) {
            case 0: setValues(); break;
            case 1: getValues(); break;
            case 2: changeSettings(); break;
            default: serveWrites(in_.byte() % 16 + 1); break;
            }
            QX_FUZZ_CHECK(inside_.writeList().size() <= kListLimit);
            checkAroundWrites();
        }
        serveWrites(2 * kListLimit);
        QX_FUZZ_CHECK(inside_.writeList().isEmpty());
    }

private:
    bool multi() const { return info_.multiStation != 0; }

    // A write the local copy took: into the model, and remembered so that
    // the image around it is checked once the step is over.
    void apply(const VarInfo& piece)
    {
        model_.apply(piece, multi());
        const RegisterArea* area = qx::findArea(piece.areaName);
        if (area && !multi())
            written_.push_back({area, piece.startAddress, qint64{piece.startAddress} + qMax(piece.count, 0)});
    }

    // The image around each write of the step, a margin on either side and
    // the edges of the areas next to it in the image's store, equals the
    // model: a write that runs past its area shows in the next one.
    QX_FUZZ_UNTRACED void checkAroundWrites()
    {
        constexpr qint64 kMargin = 16;
        for (const Written& write : written_) {
            checkImage(*write.area, write.first - kMargin, qMin(write.end, write.first + 256) + kMargin);
            checkImage(*write.area, write.end - kMargin, write.end + kMargin);
            const int row = qx::areaIndex(*write.area);
            for (int other = 0; other < qx::kAreaCount; ++other) {
                const RegisterArea& next = qx::kRegisterAreas[static_cast<std::size_t>(other)];
                if (other != row && next.kind == write.area->kind) {
                    checkImage(next, 0, kMargin);
                    checkImage(next, next.capacity - kMargin, next.capacity);
                }
            }
        }
        written_.clear();
    }

    void checkImage(const RegisterArea& area, qint64 first, qint64 end)
    {
        const qx::RegisterImage& image = inside_.registerImage();
        for (qint64 address = qMax<qint64>(0, first); address < qMin<qint64>(area.capacity, end); ++address) {
            const int at = static_cast<int>(address);
            const quint16 held = area.isBit() ? quint16{image.bit(area, at)} : image.word(area, at);
            QX_FUZZ_CHECK(held == model_.value(false, 0, area, address));
        }
    }

    int station() { return in_.byte() % 2 ? in_.byte() % 4 : in_.i32(); }

    // A count for a read, cut to the bound; beyond 2^30 kept as it is, as
    // the driver refuses a read of that many bytes.
    int readCount()
    {
        const int count = in_.number();
        return count > (1 << 30) ? count : count > kCountBound ? count % (kCountBound + 1) : count;
    }

    void changeSettings()
    {
        switch (in_.byte() % 5) {
        case 0: info_.multiStation = in_.byte() % 2; break;
        case 1: info_.runMode = in_.byte() % 4; break;
        case 2: info_.blockSize = in_.number(); break;
        case 3: info_.defaultStation = in_.byte(); break;
        default: inside_.linkFailed() = in_.byte() % 2 != 0; break;
        }
    }

    QX_FUZZ_UNTRACED void getValues()
    {
        const QString name = in_.areaName();
        const int address = in_.number();
        const int at = station();
        const int count = readCount();
        const QByteArray before(in_.byte() % 32, static_cast<char>(0xA5));
        QByteArray values = before;
        const int result = driver_.getRegisterData(name, address, at, values, count);
        const RegisterArea* area = qx::findArea(name);
        if (address < 0 || !area || count < 1) {
            QX_FUZZ_CHECK(result == (address < 0 ? 0 : 1) && values == before);
            return;
        }
        const int width = area->isBit() ? 1 : 2;
        if (qint64{count} * width > (qint64{1} << 30)) {
            QX_FUZZ_CHECK(result == 0 && values == before);
            return;
        }
        QX_FUZZ_CHECK(result == 1);
        QX_FUZZ_CHECK(values.size() == qMax(before.size(), count * width));
        QX_FUZZ_CHECK(values.mid(count * width) == before.mid(count * width));
        for (int i = 0; i < count; ++i) {
            const quint16 expected = model_.value(multi(), at, *area, qint64{address} + i);
            if (area->isBit()) {
                QX_FUZZ_CHECK(values[i] == static_cast<char>(expected));
            } else {
                QX_FUZZ_CHECK(static_cast<quint8>(values[2 * i]) == (expected & 0xFFu));
                QX_FUZZ_CHECK(static_cast<quint8>(values[2 * i + 1]) == expected >> 8);
            }
        }
    }

    void setValues()
    {
        VarInfo piece;
        piece.areaName = in_.areaName();
        const int address = in_.number();
        const int at = station();
        const int count = in_.number(); // a write never passes the area's end
        const QByteArray data = in_.bytes(1024);
        piece.station = multi() ? at : info_.defaultStation;
        const int before = inside_.writeList().size();
        const int result = driver_.setRegisterData(piece.areaName, address, at, data, count);
        if (address < 0) {
            QX_FUZZ_CHECK(result == 0 && inside_.writeList().size() == before);
            return;
        }
        if (info_.runMode != 2) {
            QX_FUZZ_CHECK(result == 1 && inside_.writeList().size() == before);
            piece.startAddress = address;
            piece.count = count;
            piece.data = data;
            apply(piece);
            return;
        }
        checkPieces(piece, address, data, count, before, result);
    }

    // The pieces an online write must file: one per bit, or blockSize words
    // each but no more than function 16 carries, none past the area's end
    // (the PLC's next area lies there); value bytes the caller did not give
    // are 0.
    void checkPieces(VarInfo piece, int address, const QByteArray& data, int count, int before, int result)
    {
        const RegisterArea* area = qx::findArea(piece.areaName);
        const int block = area && area->isBit() ? 1 : qMin(info_.blockSize, qx::kMaxWriteRegisters);
        if (!area || count < 1 || block < 1 || address >= area->capacity) {
            QX_FUZZ_CHECK(result == 0 && inside_.writeList().size() == before);
            return;
        }
        count = qMin(count, area->capacity - address);
        const int width = area->isBit() ? 1 : 2;
        const int pieces = (count - 1) / block + 1;
        QX_FUZZ_CHECK(result == qMin(kListLimit, before + pieces) && inside_.writeList().size() == result);
        for (int k = 0; k < pieces; ++k) {
            const qint64 first = qint64{k} * block;
            piece.startAddress = static_cast<int>(static_cast<quint32>(address) + static_cast<quint32>(first));
            piece.count = static_cast<int>(qMin<qint64>(block, count - first));
            piece.data = data.mid(static_cast<int>(qMin<qint64>(first * width, data.size())), piece.count * width);
            piece.data.append(QByteArray(piece.count * width - piece.data.size(), '\0'));
            if (before + k < kListLimit) {
                const VarInfo& filed = inside_.writeList().at(before + k);
                QX_FUZZ_CHECK(filed.category == 0 && filed.itemId == -1 && filed.access == 1);
                QX_FUZZ_CHECK(filed.comRef1 == info_.comRef1 && filed.comRef2 == info_.comRef2);
                QX_FUZZ_CHECK(filed.areaName == piece.areaName && filed.station == piece.station);
                QX_FUZZ_CHECK(filed.startAddress == piece.startAddress && filed.count == piece.count);
                QX_FUZZ_CHECK(filed.data == piece.data);
            }
            if (inside_.linkFailed())
                apply(piece);
        }
    }

    // Up to `limit` write entries served: the value reaches the local copy
    // as the request is built (unless the link is marked failed), the frame
    // carries it, and the echo completes the entry.
    void serveWrites(int limit)
    {
        for (int i = 0; i < limit && !inside_.writeList().isEmpty(); ++i) {
            const bool turn = inside_.writeBurst() < kBurstLimit;
            const VarInfo head = inside_.writeList().first();
            const bool mirrored = !inside_.linkFailed();
            const int before = inside_.writeList().size();
            const RequestFrame* frame = driver_.comCommunication();
            if (!turn) {
                QX_FUZZ_CHECK(frame == nullptr && inside_.writeList().size() == before);
                continue;
            }
            if (mirrored)
                apply(head);
            const RegisterArea* area = qx::findArea(head.areaName);
            QX_FUZZ_CHECK(area != nullptr);
            if (!area->writable()) {
                QX_FUZZ_CHECK(frame == nullptr && inside_.writeList().size() == before - 1);
                continue;
            }
            QX_FUZZ_CHECK(frame != nullptr);
            checkWriteFrame(*frame, head, *area);
            QX_FUZZ_CHECK(driver_.dataCom(qxfuzz::goodReply(*frame, QByteArray())) == 1);
            QX_FUZZ_CHECK(inside_.writeList().size() == before - 1);
        }
    }

    // The value bytes on the wire: a coil on or off, or each word high byte
    // first.
    static void checkWriteFrame(const RequestFrame& frame, const VarInfo& piece, const RegisterArea& area)
    {
        const QByteArray& bytes = frame.requestBytes;
        QX_FUZZ_CHECK(frame.requestLength == bytes.size() && qxfuzz::crcHolds(bytes));
        if (area.isBit()) {
            const bool on = !piece.data.isEmpty() && piece.data[0] == 1;
            QX_FUZZ_CHECK(bytes.size() == 8 && static_cast<quint8>(bytes[4]) == (on ? 0xFF : 0) && bytes[5] == '\0');
            return;
        }
        const int first = piece.count == 1 ? 4 : 7;
        QX_FUZZ_CHECK(bytes.size() == first + 2 * piece.count + 2);
        for (int i = 0; i < piece.count; ++i) {
            QX_FUZZ_CHECK(bytes[first + 2 * i] == piece.data.at(2 * i + 1));
            QX_FUZZ_CHECK(bytes[first + 2 * i + 1] == piece.data.at(2 * i));
        }
    }

    struct Written {
        const RegisterArea* area;
        qint64 first;
        qint64 end;
    };

    FuzzInput& in_;
    ComInfo info_{};
    Tovrena_QX_Series driver_;
    DriverTestAccess inside_{driver_};
    ValueModel model_;
    std::vector<Written> written_; // this step's writes into the image
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    ValueRun(in).run();
    return 0;
}
