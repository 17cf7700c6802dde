#pragma once
// What Context::drawRemembered keeps between frames (platform/graphics/Context.cpp).
#include <cstddef>

namespace platform::pictures {

// A thread keeps at most this many pictures and bytes of them, the least
// recently drawn going first; a picture larger than a quarter of the
// bytes is drawn each time.
inline constexpr size_t kMostRemembered = 48;
inline constexpr size_t kRememberedBytes = size_t(3) << 20;

// Pictures this thread drew afresh since it started.
size_t drawnAfresh();
// Pictures this thread keeps now, and their bytes.
size_t remembered();
size_t rememberedBytes();
// Drops what this thread keeps, the blurred shadows of shapes and the
// buffer their masks are drawn in with it (a window that showed them closed).
void forget();
// Bytes of this thread's buffer for shadow masks.
size_t scratchBytes();
// Shadow masks this thread blurred since it started: a card of a new size
// makes its shadow from one of the same corners and blur without blurring.
size_t shadowsBlurred();

} // namespace platform::pictures
