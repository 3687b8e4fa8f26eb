// The tools' one error style: an operation that can fail returns a Result,
// its value or the one-line reason that says what to fix. Nothing is thrown
// across the tools' own calls; main turns a failure into its message and
// exit status.
#ifndef QX_TOOLS_COMMON_RESULT_H
#define QX_TOOLS_COMMON_RESULT_H

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qx::tools {

struct Failure {
    std::string reason;
};

inline Failure failure(std::string reason)
{
    return Failure{std::move(reason)};
}

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failed) : state_(std::in_place_index<1>, std::move(failed)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const&
    {
        assert(ok());
        return std::get<0>(state_);
    }
    T& value() &
    {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    const std::string& error() const
    {
        assert(!ok());
        return std::get<1>(state_).reason;
    }

private:
    std::variant<T, Failure> state_;
};

// A Result without a value: done, or why not.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failed) : failure_(std::move(failed)) {}

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const
    {
        assert(!ok());
        return failure_->reason;
    }

private:
    std::optional<Failure> failure_;
};

using Status = Result<void>;

} // namespace qx::tools

#endif
