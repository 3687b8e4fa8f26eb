// What an engineer diagnosing a line asks first: how fast each station
// answers, how the link does now rather than since the start, and what went
// wrong lately, with when and where.
#ifndef QX_HOST_LINK_FIGURES_H
#define QX_HOST_LINK_FIGURES_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace qx::host {

// Time from the request's last byte to the reply's, over good replies.
struct ResponseTimes {
    std::chrono::nanoseconds min{};
    std::chrono::nanoseconds max{};
    std::chrono::nanoseconds total{};
    std::int64_t count = 0;

    std::chrono::nanoseconds average() const { return count > 0 ? total / count : std::chrono::nanoseconds{}; }
};

struct ErrorEvent {
    std::chrono::system_clock::time_point when{};
    int station = 0;
    std::string request;  // what was asked, as the trace says it
    std::string cause;    // what went wrong, with the driver's code
    bool givenUp = false; // the retries ran out with it
    std::string elements;   // the variables' elements it covers, "M100-M107"; empty when none are known
    std::string shortCause; // the cause in fewer words, for the screen
};

// Exchanges over the last window of time.
struct RecentRates {
    double seconds = 0;     // the span covered: the window, or less early in a run
    std::int64_t exchanges = 0;
    std::int64_t failed = 0;

    double perSecond() const { return seconds > 0 ? static_cast<double>(exchanges) / seconds : 0.0; }
};

class LinkFigures {
public:
    static constexpr std::size_t kRecentErrors = 10;
    static constexpr std::chrono::seconds kWindow{10};

    explicit LinkFigures(std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now())
        : start_(start) {}

    // One exchange ended at `at`, good or failed.
    void exchange(std::chrono::steady_clock::time_point at, bool good);
    void response(int station, std::chrono::nanoseconds time);
    // Keeps the latest kRecentErrors events.
    void error(const ErrorEvent& event);

    const std::map<int, ResponseTimes>& responseTimes() const { return responseTimes_; }
    RecentRates recent(std::chrono::steady_clock::time_point now) const;
    const std::deque<ErrorEvent>& recentErrors() const { return errors_; }

private:
    void forget(std::chrono::steady_clock::time_point now);

    struct Mark {
        std::chrono::steady_clock::time_point at;
        bool good;
    };
    std::chrono::steady_clock::time_point start_;
    std::deque<Mark> window_;
    std::map<int, ResponseTimes> responseTimes_;
    std::deque<ErrorEvent> errors_;
};

} // namespace qx::host

#endif
