#pragma once
// Whole numbers for sentences. A double outside what an integer holds (or
// not a number at all) must never reach a conversion: that is undefined and
// prints nonsense such as "x -9223372036854775808".
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// Largest magnitude a sentence prints as a number; beyond it a value is no
// measurement but a fault.
inline constexpr double wholeNumberLimit = 1e15;

// The value truncated toward zero; absent when it is not finite or its
// magnitude exceeds wholeNumberLimit.
inline std::optional<int64_t> wholeNumber(double v) {
    if (!std::isfinite(v) || std::fabs(v) > wholeNumberLimit) return std::nullopt;
    return static_cast<int64_t>(std::trunc(v));
}

// The truncated value's digits, or "out of range" when wholeNumber has none.
inline std::string wholeText(double v) {
    const auto n = wholeNumber(v);
    return n ? std::to_string(*n) : std::string("out of range");
}

} // namespace orv
