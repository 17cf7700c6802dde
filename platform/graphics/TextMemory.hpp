#pragma once
// What the text layer keeps between layouts (platform/graphics/Text.cpp).
#include <cstddef>

namespace platform::text {

// How many shaped forms a thread keeps at most (the least recently used
// goes first), and how many this thread keeps now.
inline constexpr size_t kRememberedShapes = 512;
size_t rememberedShapes();

} // namespace platform::text
