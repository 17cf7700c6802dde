#pragma once
// Text that came from outside the app (device and network names, report
// labels, peers' answers) made safe to draw or print: no control
// characters, line separators or direction overrides, which could reorder
// what follows them or drive a terminal.
#include <string>
#include <string_view>

namespace orv::OutsideText {

// Whether the code point is one that is never shown as it stands.
bool unsafe(char32_t cp);
// `text` without those code points; invalid UTF-8 bytes are dropped too.
std::string stripped(std::string_view text);
// `text` with each of them written as "\u{XXXX}" (ASCII controls as "\xXX"),
// so a printed line shows what was there without acting on it.
std::string escaped(std::string_view text);
// Whether `text` holds any of them.
bool hasUnsafe(std::string_view text);
// The first `characters` code points of `text`, escaped, with "…" after
// them when some were left off: a quote that a long paste or an override
// cannot take a line over with.
std::string quotedPrefix(std::string_view text, size_t characters = 60);

} // namespace orv::OutsideText
