#pragma once
// Property lists: read binary or XML, write binary (or XML for people).
#include <optional>
#include <string>
#include <string_view>

#include "platform/defaults/Value.hpp"

namespace platform::plist {

// Numbers come back as number objects. Absent (with a sentence in `error`)
// when the bytes are not a property list or nest deeper than 512 levels.
std::optional<Value> decode(std::string_view bytes, std::string* error = nullptr);

// Null values cannot be stored in a property list: they are left out of
// dictionaries and arrays. A null root encodes as an empty dictionary.
std::string encodeBinary(const Value& v);
std::string encodeXml(const Value& v);

} // namespace platform::plist
