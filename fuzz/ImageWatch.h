// The part of the register image one exchange may change, watched: the
// elements a good read reply is decoded into (one image, single-station
// mode), a margin on either side of them, and the edges of the areas that
// lie next to the frame's area in the image's store. After the exchange the
// decoded elements hold the reply's data and every other watched element is
// as it was, so a decode that writes one element too far, or into a
// neighbouring area, shows.
#ifndef QX_FUZZ_IMAGE_WATCH_H
#define QX_FUZZ_IMAGE_WATCH_H

#include "FuzzSupport.h"
#include "registers/RegisterImage.h"

#include <QtGlobal>

#include <vector>

namespace qxfuzz {

class ImageWatch {
public:
    // `decodes`: the reply is a good reply to a read, decoded into the image.
    ImageWatch(const qx::RegisterImage& image, const RequestFrame& frame, const QByteArray& reply, bool decodes)
        : image_(image)
    {
        const qx::RegisterArea* area = qx::findArea(frame.varInfo.areaName);
        if (!area)
            return;
        const qint64 start = frame.varInfo.startAddress;
        qint64 first = qBound<qint64>(0, start, area->capacity);
        qint64 end = first;
        std::vector<std::pair<qint64, quint16>> decoded;
        if (decodes)
            decodedElements(*area, frame, reply, decoded, first, end);
        Window& own = watch(*area, first - kMargin, end + kMargin);
        for (const auto& element : decoded)
            own.expected[static_cast<std::size_t>(element.first - own.first)] = element.second;
        const int row = qx::areaIndex(*area);
        for (int other = row - 1; other >= 0; --other) {
            if (sameKind(other, *area)) {
                const qx::RegisterArea& previous = areaAt(other);
                watch(previous, previous.capacity - kMargin, previous.capacity);
                break;
            }
        }
        for (int other = row + 1; other < qx::kAreaCount; ++other) {
            if (sameKind(other, *area)) {
                watch(areaAt(other), 0, kMargin);
                break;
            }
        }
    }

    void check() const
    {
        for (const Window& window : windows_) {
            for (std::size_t i = 0; i < window.expected.size(); ++i)
                QX_FUZZ_CHECK(valueAt(*window.area, window.first + static_cast<qint64>(i)) == window.expected[i]);
        }
    }

private:
    static constexpr qint64 kMargin = 16;

    struct Window {
        const qx::RegisterArea* area;
        qint64 first;
        std::vector<quint16> expected; // element first + i; bits as 0 or 1
    };

    static const qx::RegisterArea& areaAt(int row) { return qx::kRegisterAreas[static_cast<std::size_t>(row)]; }
    static bool sameKind(int row, const qx::RegisterArea& area) { return areaAt(row).kind == area.kind; }

    quint16 valueAt(const qx::RegisterArea& area, qint64 address) const
    {
        const int at = static_cast<int>(address);
        return area.isBit() ? quint16{image_.bit(area, at)} : image_.word(area, at);
    }

    // Watches [first, end) of `area`, cut to the area, expecting it to stay.
    Window& watch(const qx::RegisterArea& area, qint64 first, qint64 end)
    {
        first = qMax<qint64>(0, first);
        end = qMin<qint64>(area.capacity, end);
        Window window{&area, first, {}};
        for (qint64 address = first; address < end; ++address)
            window.expected.push_back(valueAt(area, address));
        windows_.push_back(std::move(window));
        return windows_.back();
    }

    // What the reply must leave in the image, from the decoding rule: bit
    // data byte for byte from the start's byte on, words high byte first;
    // only inside the area and only what the reply holds. [first, end)
    // becomes the range of elements written.
    static void decodedElements(const qx::RegisterArea& area, const RequestFrame& frame, const QByteArray& reply,
                                std::vector<std::pair<qint64, quint16>>& decoded, qint64& first, qint64& end)
    {
        const qint64 offset = frame.replyDataOffset;
        const qint64 start = frame.varInfo.startAddress;
        const qint64 bytes = qMin<qint64>(frame.replyDataBytes, reply.size());
        for (qint64 k = 0; k < (area.isBit() ? bytes : bytes / 2); ++k) {
            const qint64 at = area.isBit() ? offset + k : offset + 2 * k;
            if (at < 0 || at + (area.isBit() ? 0 : 1) >= reply.size())
                continue;
            const quint8 high = static_cast<quint8>(reply[static_cast<int>(at)]);
            if (!area.isBit()) {
                if (start + k >= 0 && start + k < area.capacity)
                    decoded.emplace_back(start + k, static_cast<quint16>(high << 8 | static_cast<quint8>(reply[static_cast<int>(at + 1)])));
                continue;
            }
            const qint64 byte = start / 8 + k;
            if (byte < 0 || byte >= area.capacity / 8)
                continue;
            for (int bit = 0; bit < 8; ++bit)
                decoded.emplace_back(8 * byte + bit, static_cast<quint16>(high >> bit & 1));
        }
        for (const auto& element : decoded) {
            first = qMin(first, element.first);
            end = qMax(end, element.first + 1);
        }
    }

    const qx::RegisterImage& image_;
    std::vector<Window> windows_;
};

} // namespace qxfuzz

#endif
