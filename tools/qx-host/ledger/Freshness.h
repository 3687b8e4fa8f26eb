// How fresh each polled variable's value is: read in the latest try (ok),
// held from an earlier read while the latest ones were given up (stale), or
// never read at all. A variable may span several read blocks; it is as
// fresh as its oldest element.
#ifndef QX_HOST_FRESHNESS_H
#define QX_HOST_FRESHNESS_H

#include <chrono>
#include <string>
#include <vector>

namespace qx::host {

// Elements of one area of one station: bits in a bit area, words in a word area.
struct ElementSpan {
    int station = 0;
    int area = 0;       // index in the area table
    int address = 0;
    int count = 0;
};

enum class Freshness { Ok, Stale, NeverRead };

struct VariableFreshness {
    Freshness status = Freshness::NeverRead;
    // The oldest element's last good read; meaningful unless NeverRead.
    std::chrono::steady_clock::time_point lastGood{};
    std::string lastError;  // the latest give-up's cause among its reads, empty before any
    std::string lastCause;  // the same, short, for the screen
    int failingStation = 0; // the station of the variable while it is not ok
};

// "ok", "stale" or "never read".
const char* freshnessName(Freshness status);

class FreshnessTable {
public:
    // Starts over with these variables, none of them read.
    void reset(const std::vector<ElementSpan>& variables);
    // A read of `block` was answered and decoded at `at`.
    void readGood(const ElementSpan& block, std::chrono::steady_clock::time_point at);
    // A read of `block` was given up; `cause` says why, `shortCause` in
    // fewer words (the cause itself when empty).
    void readGivenUp(const ElementSpan& block, const std::string& cause, const std::string& shortCause = {});

    std::size_t size() const { return variables_.size(); }
    // The state of variable `index` (in reset()'s order).
    VariableFreshness state(std::size_t index) const;

private:
    struct Element {
        std::chrono::steady_clock::time_point lastGood{};
        bool everGood = false;
        bool givenUp = false;  // the latest read ended in a give-up
    };
    struct Tracked {
        ElementSpan span;
        std::vector<Element> elements;
        std::string lastError;
        std::string lastCause;
    };
    // Calls `visit(tracked, element)` for each element `block` covers.
    template <typename Visit>
    void forCovered(const ElementSpan& block, Visit visit);

    std::vector<Tracked> variables_;
};

} // namespace qx::host

#endif
