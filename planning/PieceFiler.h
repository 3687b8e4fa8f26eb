// Cutting the variables of one group into pieces of at most one request.
#ifndef QX_PLANNING_PIECE_FILER_H
#define QX_PLANNING_PIECE_FILER_H

#include <QtGlobal>

#include <vector>

namespace qx {

// One cut of one variable, in elements (bits or words).
struct Piece {
    int start;
    int count;
    int source; // index of the variable in the host's list
};

// A variable admitted to a group, its range already clipped to the area's
// addressable elements (start + count <= 0x10000).
struct Member {
    int source;
    int start;
    int count;
};

// Cuts members into pieces of `limit` elements, the last one shorter, each
// cut starting at the member's own start. A full-length piece that an
// earlier member of the same group already produced is left out: the block
// that holds the first copy still holds it when the repeat comes up in the
// sort, so the repeat could not change any block. This keeps the number of
// pieces of a group within its members plus its addressable starts, however
// long and however often repeated the variables are.
class PieceFiler {
public:
    // Members are filed in tie order within a group; a new group forgets
    // the pieces of the last one.
    void startGroup(qint64 limit);
    void file(const Member& member, std::vector<Piece>& pieces);

private:
    static constexpr qint64 kSpace = 0x10000; // addresses a request can name

    bool filed(qint64 start) const { return stamp_[static_cast<std::size_t>(start)] == group_; }
    qint64 firstUnfiled(qint64 start);
    void markFiled(qint64 start);

    qint64 limit_ = 1;
    quint32 group_ = 0;
    // For a filed start, a later start of the same residue modulo limit_
    // from where to look for the next unfiled one (limit_ apart at first,
    // shortened by path compression). Valid where stamp_ == group_.
    std::vector<qint32> next_;
    std::vector<quint32> stamp_;
};

} // namespace qx

#endif
