#pragma once
// The pictures the curtain's own items show: the divider lines, the toggle's
// and the always-hidden marker's chevrons. Plain looks drawn here; the
// style catalogues, when present, draw them instead.
#include <optional>
#include <string>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::CurtainLooks {

// The divider's line (the always-hidden divider's is dashed), a template image.
platform::Image dividerImage(bool alwaysHidden, const std::string& description);
// The toggle (stage 1) and marker (stage 2) image of the chosen toggle look;
// nothing when no look is chosen, so the caller falls back to symbols.
std::optional<platform::Image> toggleImage(bool shut, int stage);
// Two chevrons pointing left, as a template image in the tertiary label colour.
platform::Image alwaysHiddenCaret(const std::string& description);
// count chevrons of the given ink, pointing left or right.
platform::Image drawChevrons(int count, bool pointingLeft, const platform::Color& ink, bool isTemplate,
                             const std::string& description);

} // namespace orv::CurtainLooks
