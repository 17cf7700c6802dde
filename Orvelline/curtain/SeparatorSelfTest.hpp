#pragma once
// "--separator-selftest": draws the divider and toggle catalogues in memory
// and checks them by measuring the rendered pixels.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::SeparatorSelfTest {

// What the checks draw and where their lines go. The defaults are the
// shipped catalogues and image makers; tests swap in faulty ones to see the
// matching check fail.
struct Rig {
    std::vector<SeparatorStyle> styles = SeparatorStyle::all();
    std::vector<SeparatorStyle::Swatch> swatches = SeparatorStyle::swatches();
    std::vector<ToggleStyle> toggles = ToggleStyle::all();
    std::function<platform::Image(const SeparatorStyle&, bool alwaysHidden, const std::string& description,
                                  const std::optional<SeparatorStyle::Swatch>&)>
        dividerImage = [](const SeparatorStyle& s, bool alwaysHidden, const std::string& description,
                          const std::optional<SeparatorStyle::Swatch>& swatch) {
            return s.image(alwaysHidden, description, swatch);
        };
    std::function<std::optional<platform::Image>(const ToggleStyle&, bool shut, int stage,
                                                 const std::optional<SeparatorStyle::Swatch>&)>
        toggleImage = [](const ToggleStyle& t, bool shut, int stage,
                         const std::optional<SeparatorStyle::Swatch>& swatch) { return t.image(shut, stage, swatch); };
    CheckList::Output out = CheckList::standardOutput();
};

// Every check line, then the summary; 0 when all passed, else 1.
int run();
int run(const Rig& rig);

// The sum of every pixel's alpha (0...1) of the image's TIFF representation;
// 0 when it cannot be made.
double inkAmount(const platform::Image& image);
// The count of pixels whose alpha exceeds 0.01; 0 when it cannot be made.
int footprint(const platform::Image& image);
// Where the ink lies: over pixels with even column and row whose alpha
// exceeds 0.35, the sum of 7 x column + row. -1 without an image or bitmap.
int64_t positionSignature(const std::optional<platform::Image>& image);
// Runs of adjacent columns holding a pixel with alpha above 0.35. -1 without
// an image or bitmap.
int blobCount(const std::optional<platform::Image>& image);

} // namespace orv::SeparatorSelfTest
