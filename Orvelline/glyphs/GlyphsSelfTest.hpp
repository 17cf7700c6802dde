#pragma once
// "--glyphs-selftest": the icon-photograph machinery in one pass, offline on
// pictures drawn on the spot and recorded window lists, then one live
// photograph of the bar when this process holds both grants.
// `boardTileWidths` (the board's tile sizes, from above this library) is
// filled in `app/Wiring.cpp`.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"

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

// The readout symbols of the persona previews and their tinting, which live
// above this library; the app fills these in. Any unset, the readout-symbol
// checks are left out.
struct ReadoutPictures {
    std::function<std::optional<std::string>(std::string_view)> symbolName;
    std::function<std::optional<platform::Image>(std::string_view)> symbol;
    std::function<platform::Image(const platform::Image&, const platform::Color&)> tinted;
    std::function<double(const platform::Image&)> inkCoverage;
    explicit operator bool() const { return symbolName && symbol && tinted && inkCoverage; }
};
inline ReadoutPictures readoutPictures;

} // namespace orv::GlyphsSelfTest
