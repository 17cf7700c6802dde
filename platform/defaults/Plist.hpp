#pragma once
// Property lists: read binary or XML, write binary (or XML for people).
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace platform::plist {

// Numbers come back as number objects. Absent (with a sentence in `error`)
// when the bytes are not a property list or nest deeper than 512 levels.
std::optional<Value> decode(std::string_view bytes, std::string* error = nullptr);

// Null values cannot be stored in a property list: they are left out of
// dictionaries and arrays. A null root encodes as an empty dictionary.
std::string encodeBinary(const Value& v);
std::string encodeXml(const Value& v);

// A binary property list's top-level dictionary read without decoding it:
// each key with at least what defaults::approxEncodedBytes counts for its
// value, counting stopped past `cap`, so a huge value costs a walk over its
// first `cap` bytes and no copy. Absent when the bytes are not a binary
// property list with a dictionary on top whose keys are distinct UTF-8
// text, or when it cannot be read that way (a caller then decodes it whole).
struct TopEntry {
    std::string key;
    size_t bytesAtLeast = 0;
};
std::optional<std::vector<TopEntry>> topLevelEntries(std::string_view bytes, size_t cap);
// The same binary property list with those top-level entries left out,
// their values never parsed; absent as above.
std::optional<std::string> withoutTopLevel(std::string_view bytes, const std::set<std::string>& keys);

} // namespace platform::plist
