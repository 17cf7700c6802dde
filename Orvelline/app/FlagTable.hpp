#pragma once
// The command-line vocabulary: every "--" flag the entry point knows, in the
// order they are tested. The first row that matches runs and ends the process.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct FlagArgs {
    const std::vector<std::string>& all; // every process argument, element 0 the executable
    std::optional<std::string> value;    // the row's value, when it takes one
    std::vector<std::string> rest;       // arguments after the flag (Rest rows)

    bool has(std::string_view flag) const; // a sub-flag anywhere after element 0
};

enum class FlagValue {
    None,         // no value
    Required,     // the next argument; the row does not match without it
    Defaulted,    // the next argument, or the row's default when missing
    OptionalPlain,// the next argument unless missing or itself a "--" flag
    Rest,         // every argument after the flag (possibly none)
    RestRequired, // every argument after the flag, at least one; the row does not match without
};

struct FlagRow {
    std::string flag;
    // For --help: what the flag does (empty for a step that is no flag of
    // its own: it is not listed), and what its value is ("the folder to
    // write the pictures in"; for a row without a value, what may follow).
    std::string about;
    std::string takes;
    FlagValue value = FlagValue::None;
    std::string defaultValue;
    // The exit code, or nothing to go on testing later rows.
    std::function<std::optional<int>(const FlagArgs&)> action;
    bool prefix = false; // matches any argument that begins with `flag`
    bool always = false; // a step between rows that runs whatever the arguments
    bool firstOnly = false; // matches only as the first argument after the executable
};

// The rows in test order.
const std::vector<FlagRow>& flagTable();
// The rows tested during start-up, before a command-line run is set up.
const std::vector<FlagRow>& earlyFlagTable();

// Tests the rows against the arguments; the exit code of the first row that
// ends the run, or nothing when no row matched.
std::optional<int> dispatchFlags(const std::vector<std::string>& args, const std::vector<FlagRow>& rows);

// A row that needs a value standing last, with nothing after it: the
// sentence that says so and what the value is; nothing otherwise. A row's
// value it cannot use is its own to refuse (`refusedValue`).
std::optional<std::string> missingValue(const std::vector<std::string>& args);
// Every flag of both tables, once, one line each: the flag, the value it
// takes and what it does.
std::string flagHelp();
// The sentence for a value a row cannot use (exit code 2): the row's flag,
// what its value is, and the value given.
std::string refusedValue(const std::string& flag, const std::string& value);

// Truth-valued operations end with 0 for true and 1 for false.
inline std::optional<int> exitFor(bool ok) { return ok ? 0 : 1; }

} // namespace orv
