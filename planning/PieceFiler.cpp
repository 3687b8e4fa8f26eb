/*
 * Cuts a group's members into pieces and drops repeated full-length ones. Filed starts are
 * remembered across members in next_ and stamp_; a new group number outdates them without clearing
 * either array, so startGroup must precede the first file call.
 */
#include "planning/PieceFiler.h"

#include <algorithm>

namespace qx {

void PieceFiler::startGroup(qint64 limit)
{
    // At least 1, since file divides by it.
    limit_ = std::max<qint64>(1, limit);
    ++group_;
}

void PieceFiler::file(const Member& member, std::vector<Piece>& pieces)
{
    const qint64 start = member.start;
    const qint64 count = member.count;
    if (count <= limit_) {
        pieces.push_back({member.start, member.count, member.source});
        return;
    }
    if (next_.empty()) {
        next_.resize(static_cast<std::size_t>(kSpace));
        stamp_.resize(static_cast<std::size_t>(kSpace));
    }
    // Starts of the full-length pieces lie below fullEnd.
    const qint64 fullEnd = start + count / limit_ * limit_;
    // Limit 100, start 5, count 250: fullEnd is 205, pieces start at 5 and 105, and the tail takes
    // 50 from 205.
    for (qint64 at = firstUnfiled(start); at < fullEnd; at = firstUnfiled(at + limit_)) {
        pieces.push_back({static_cast<int>(at), static_cast<int>(limit_), member.source});
        markFiled(at);
    }
    if (count % limit_ != 0)
        pieces.push_back({static_cast<int>(fullEnd), static_cast<int>(count % limit_), member.source});
}

qint64 PieceFiler::firstUnfiled(qint64 start)
{
    qint64 found = start;
    // The bound comes first because a link may point past the last stamp.
    while (found < kSpace && filed(found))
        found = next_[static_cast<std::size_t>(found)];
    // Every start passed on the way now points straight at the answer.
    while (start != found) {
        const qint64 later = next_[static_cast<std::size_t>(start)];
        next_[static_cast<std::size_t>(start)] = static_cast<qint32>(found);
        start = later;
    }
    return found;
}

void PieceFiler::markFiled(qint64 start)
{
    stamp_[static_cast<std::size_t>(start)] = group_;
    next_[static_cast<std::size_t>(start)] = static_cast<qint32>(start + limit_);
}

} // namespace qx
