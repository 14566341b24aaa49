#pragma once
// What a call of the library gives back: its value, or the Failure that
// kept it from one. No call lets an exception out; a caller looks at ok()
// (or the Result as a bool) before it takes the value.

#include "pelkora/Failure.h"

#include <cassert>
#include <optional>
#include <utility>

namespace pelkora {

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : mValue(std::move(value))
    {
    }
    // A failure with number 0 would read as success; it is given number -1.
    Result(Failure failure)
        : mFailure(std::move(failure))
    {
        if (mFailure.number == 0)
            mFailure.number = -1;
    }

    bool ok() const noexcept { return mValue.has_value(); }
    explicit operator bool() const noexcept { return ok(); }

    // The value; only when ok().
    T& value() & noexcept
    {
        assert(ok());
        return *mValue;
    }
    const T& value() const& noexcept
    {
        assert(ok());
        return *mValue;
    }
    T&& value() && noexcept
    {
        assert(ok());
        return std::move(*mValue);
    }
    T& operator*() & noexcept { return value(); }
    const T& operator*() const& noexcept { return value(); }
    T&& operator*() && noexcept { return std::move(*this).value(); }
    T* operator->() noexcept { return &value(); }
    const T* operator->() const noexcept { return &value(); }

    // What went wrong; number 0 (and empty texts) when ok().
    const Failure& failure() const noexcept { return mFailure; }

private:
    std::optional<T> mValue;
    Failure mFailure;
};

} // namespace pelkora
