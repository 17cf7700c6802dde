#pragma once
// The focused text field of a simulated fixture app ($ORV_SIMMAC/fields.json):
// an app listed there answers Accessibility's "AXFocusedUIElement" with its
// field, whose "AXPlaceholderValue" is the text set for it. Tests and
// `simmac field` set it; an app not listed has no focused element.
#include <optional>
#include <string>

namespace platform::ax {

std::optional<std::string> fixturePlaceholder(const std::string& bundleId);
// Absent removes the app's field. False when the file could not be written.
bool setFixturePlaceholder(const std::string& bundleId, const std::optional<std::string>& text);

} // namespace platform::ax
