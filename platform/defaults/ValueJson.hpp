#pragma once
// Bridging between Value and nlohmann::json. Include only where the JSON
// library is wanted; Value.hpp offers text-level helpers without it.
#include <nlohmann/json.hpp>

#include "platform/defaults/Value.hpp"

namespace platform {

// Numbers become number objects (unsigned values above int64 become reals);
// JSON binary becomes data. Nesting deeper than 512 levels gives null.
Value fromJson(const nlohmann::json& j);
// Data becomes JSON binary, a date its seconds since 1970; a non-finite real
// becomes null (JSON cannot hold it).
nlohmann::json toJson(const Value& v);

} // namespace platform
