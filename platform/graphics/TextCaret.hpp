#pragma once
// Carets in laid-out text, for editable text: where a caret before a byte
// of the text stands, and which byte a point is nearest to. Both lay the
// text out as TextLayout does (and share its shaping), relative to the
// layout's top-left, y down.
#include <optional>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Text.hpp"

namespace platform::text {

// A zero-wide rectangle one line high.
Rect caretRect(const AttributedString& s, std::optional<double> width, size_t index);
// The byte index of the character boundary nearest to `p`.
size_t indexAt(const AttributedString& s, std::optional<double> width, Point p);

} // namespace platform::text
