#pragma once
// The result of an operation that gives a value (or just succeeds) or says
// why not, in a sentence naming what went wrong. Must be looked at: a caller
// that has nothing to do with a failure says so with `(void)`.
#include <optional>
#include <string>
#include <utility>

namespace platform {

template <typename T = void>
struct [[nodiscard]] Result {
    std::optional<T> value;
    std::string error; // a sentence, empty when there is a value
    explicit operator bool() const { return value.has_value(); }
    static Result success(T v) { return {std::move(v), {}}; }
    static Result failure(std::string why) { return {std::nullopt, std::move(why)}; }
};

template <>
struct [[nodiscard]] Result<void> {
    bool ok = false;
    std::string error; // a sentence, empty when ok
    explicit operator bool() const { return ok; }
    static Result success() { return {true, {}}; }
    static Result failure(std::string why) { return {false, std::move(why)}; }
};

} // namespace platform
