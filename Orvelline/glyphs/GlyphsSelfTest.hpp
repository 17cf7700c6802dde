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

// The board's tile width for an item with no photograph, and its fixed cell
// width: the board lives above this library, so the app fills this in.
// Unset, the check that the fallback tile keeps the cell width is left out.
struct TileWidths {
    double fallbackTile = 0;
    double cell = 0;
};
inline std::function<TileWidths()> boardTileWidths;

} // namespace orv::GlyphsSelfTest
