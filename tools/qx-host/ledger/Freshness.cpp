/*
 * Keeps a record for each element of each variable and derives a variable's freshness from them on
 * request. Read results arrive as blocks that need not match the variables' bounds, so each block
 * is cut to its overlap with every variable and only those elements are updated. reset must come
 * first, since it sets the variables and the index order that state uses.
 */
#include "ledger/Freshness.h"

#include <algorithm>

namespace qx::host {

const char* freshnessName(Freshness status)
{
    switch (status) {
    case Freshness::Ok: return "ok";
    case Freshness::Stale: return "stale";
    case Freshness::NeverRead: return "never read";
    }
    return "never read";
}

void FreshnessTable::reset(const std::vector<ElementSpan>& variables)
{
    variables_.clear();
    // A negative count is taken as 0, as it would otherwise turn into a huge vector size.
    for (const ElementSpan& span : variables)
        variables_.push_back(Tracked{span, std::vector<Element>(static_cast<std::size_t>(std::max(span.count, 0))), {}, {}});
}

template <typename Visit>
void FreshnessTable::forCovered(const ElementSpan& block, Visit visit)
{
    for (Tracked& tracked : variables_) {
        const ElementSpan& span = tracked.span;
        if (span.station != block.station || span.area != block.area)
            continue;
        // The overlap runs from the later start to the earlier end: a variable at 100 with 10
        // elements and a block at 105 with 20 meet in 105 to 109, elements 5 to 9. Without an
        // overlap the loop does not run.
        const int from = std::max(span.address, block.address);
        const int to = std::min(span.address + span.count, block.address + block.count);
        for (int address = from; address < to; ++address)
            visit(tracked, tracked.elements[static_cast<std::size_t>(address - span.address)]);
    }
}

void FreshnessTable::readGood(const ElementSpan& block, std::chrono::steady_clock::time_point at)
{
    forCovered(block, [at](Tracked&, Element& element) {
        element.lastGood = at;
        element.everGood = true;
        element.givenUp = false;
    });
}

void FreshnessTable::readGivenUp(const ElementSpan& block, const std::string& cause, const std::string& shortCause)
{
    // The time of the last good read is left alone, so an element read before turns stale rather
    // than never read.
    forCovered(block, [&cause, &shortCause](Tracked& tracked, Element& element) {
        element.givenUp = true;
        tracked.lastError = cause;
        tracked.lastCause = shortCause.empty() ? cause : shortCause;
    });
}

VariableFreshness FreshnessTable::state(std::size_t index) const
{
    VariableFreshness out;
    if (index >= variables_.size())
        return out;
    const Tracked& tracked = variables_[index];
    out.lastError = tracked.lastError;
    out.lastCause = tracked.lastCause;
    // A variable without elements has nothing that could have been read, so it reports never read.
    bool never = tracked.elements.empty();
    bool stale = false;
    bool first = true;
    for (const Element& element : tracked.elements) {
        never = never || !element.everGood;
        stale = stale || element.givenUp;
        // `first` holds until a good element is met, so that its time is taken as it is; the
        // default time in `out` could otherwise pass for the oldest.
        if (element.everGood && (first || element.lastGood < out.lastGood))
            out.lastGood = element.lastGood;
        first = first && !element.everGood;
    }
    // One unread element outweighs any stale ones: with nine words read and one never answered,
    // the variable is never read.
    out.status = never ? Freshness::NeverRead : stale ? Freshness::Stale : Freshness::Ok;
    if (out.status != Freshness::Ok)
        out.failingStation = tracked.span.station;
    return out;
}

} // namespace qx::host
