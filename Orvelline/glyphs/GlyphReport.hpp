#pragma once
// "--glyph-report": whether this process may photograph the bar, what the
// census sees and, per item, whether its own window was found and how a
// photograph of it judges. Stores nothing, opens no curtain.
#include <cstdint>
#include <functional>
#include <string>

namespace orv::GlyphReport {

int32_t run();
// The same, each line to `out`.
int32_t run(const std::function<void(const std::string&)>& out);
// The row's name: the identity with "/" for the separator, cut to 42 characters.
std::string rowName(const std::string& identity);

} // namespace orv::GlyphReport
