#pragma once
// "--glyphs-selftest": the icon-photograph machinery in one pass, offline on
// pictures drawn on the spot and recorded window lists, then one live
// photograph of the bar when this process holds both grants.
#include <cstdint>
#include <functional>
#include <string>

namespace orv::GlyphsSelfTest {

int32_t run();
// The same, each line to `out`.
int32_t run(const std::function<void(const std::string&)>& out);

} // namespace orv::GlyphsSelfTest
