#pragma once
// Accessory symbols by name: the few glyphs the app draws itself (the
// system has no symbol for a clip-on microphone), else the system symbol.
// Callers that build an image from a symbol name go through image(), so a
// drawn name is never looked up among the system symbols.
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::DeviceGlyph {

// The app's own clip-on microphone.
inline constexpr const char* clipMic = "orvelline.mic.pod.clip";

// Whether the app draws this name itself (exact, case-sensitive).
bool isDrawn(std::string_view name);

// A drawn glyph (13 points tall unless a size is given, a template that
// redraws at any scale), or the system symbol: unconfigured without a point
// size, at that size and weight with one. None for a name that is neither.
std::optional<platform::Image> image(const std::string& name, std::optional<double> pointSize = std::nullopt,
                                     platform::FontWeight weight = platform::FontWeight::Regular,
                                     const std::string& accessibilityDescription = {});

} // namespace orv::DeviceGlyph
