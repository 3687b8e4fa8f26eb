// The tests' one wait-until: for a peer on another thread (the simulated
// PLC, a program) to reach a state the test can see, without sleeping and
// hoping.
#ifndef QX_TESTS_SUPPORT_EVENTUALLY_H
#define QX_TESTS_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <functional>
#include <thread>

namespace qxtest {

// Polls `condition` every millisecond until it holds or `limit` has passed;
// whether it came to hold.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace qxtest

#endif
