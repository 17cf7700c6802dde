#pragma once
// Carets in laid-out text, for editable text: where a caret before a byte
// of the text stands, and which byte a point is nearest to; and where a
// range of it is drawn (a link's run). Each lays the text out as TextLayout
// does (and shares its shaping), relative to the layout's top-left, y down.
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Text.hpp"

namespace platform::text {

// A zero-wide rectangle one line high.
Rect caretRect(const AttributedString& s, std::optional<double> width, size_t index);
// The byte index of the character boundary nearest to `p`.
size_t indexAt(const AttributedString& s, std::optional<double> width, Point p);
// The rectangles the bytes [start, start + length) are drawn in, one or more
// per line they fall on, top line first; none for an empty range.
std::vector<Rect> rangeRects(const AttributedString& s, std::optional<double> width, const ParagraphStyle& style,
                             size_t start, size_t length);

} // namespace platform::text
