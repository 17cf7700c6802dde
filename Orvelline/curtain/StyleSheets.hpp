#pragma once
// "--separator-sheet" and "--chevron-sheet": PNG contact sheets of every
// divider style and every toggle style, in both variants or states, on a
// light and a dark bar, to judge them side by side without the app.
#include <optional>
#include <string>

#include "platform/graphics/Image.hpp"

namespace orv {

namespace SeparatorSheet {
// "separators.png" in the temporary folder.
std::string defaultPath();
// The sheet as an image, 570 x 1314 points; the marks in fixed inks.
platform::Image image();
// Writes the sheet as PNG to `path` (relative to the working directory when
// relative); prints "separator sheet -> <path>" and returns 0, or a sentence
// on standard error and 1 when it could not be encoded or written.
int write(const std::string& path);
} // namespace SeparatorSheet

namespace ChevronSheet {
// "chevrons.png" in the temporary folder.
std::string defaultPath();
// The sheet as an image, 780 points wide, one row per toggle style; the
// state cells follow the stored divider colour.
platform::Image image();
// As SeparatorSheet::write, printing "chevron sheet -> <path>".
int write(const std::string& path);
} // namespace ChevronSheet

} // namespace orv
