#pragma once
#include <string>
#include <string_view>

namespace platform::intl {

bool isValidUtf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string repairUtf8(std::string_view bytes);

} // namespace platform::intl
