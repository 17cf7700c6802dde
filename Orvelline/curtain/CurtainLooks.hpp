#pragma once
// The pictures the curtain's own items show, from the chosen divider and
// toggle looks: the divider lines, the toggle's and the always-hidden
// marker's images, and the always-hidden caret.
#include <optional>
#include <string>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::CurtainLooks {

// The divider's image of the chosen divider look.
platform::Image dividerImage(bool alwaysHidden, const std::string& description);
// The toggle (stage 1) and marker (stage 2) image of the chosen toggle look;
// nothing when the look's symbols are missing, so the caller falls back.
std::optional<platform::Image> toggleImage(bool shut, int stage);
// Two chevrons pointing left in the divider colour, or a template image in
// the tertiary label colour when the colour is automatic.
platform::Image alwaysHiddenCaret(const std::string& description);
// count chevrons of the given ink, pointing left or right.
platform::Image drawChevrons(int count, bool pointingLeft, const platform::Color& ink, bool isTemplate,
                             const std::string& description);

} // namespace orv::CurtainLooks
