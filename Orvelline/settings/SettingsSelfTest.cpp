#include "Orvelline/settings/SettingsSelfTest.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace orv::SettingsSelfTest {

namespace {

// A channel byte as the hundredths its two-decimal text shows ("%.2f" of
// byte / 255), so two bytes that print alike count as one colour.
const std::array<uint32_t, 256>& hundredths() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        char text[16];
        for (int b = 0; b < 256; ++b) {
            std::snprintf(text, sizeof text, "%.2f", b / 255.0);
            t[size_t(b)] = uint32_t(std::lround(std::strtod(text, nullptr) * 100));
        }
        return t;
    }();
    return table;
}

} // namespace

int distinctColors(const platform::Bitmap& bitmap) {
    const platform::PixelData px = bitmap.pixels();
    if (px.empty()) return 0;
    const auto& h = hundredths();
    std::unordered_set<uint32_t> keys;
    for (int y = 0; y < px.height; y += 3)
        for (int x = 0; x < px.width; x += 3) {
            const auto c = px.at(x, y);
            keys.insert(((h[c[0]] * 101 + h[c[1]]) * 101 + h[c[2]]) * 101 + h[c[3]]);
        }
    return int(keys.size());
}

} // namespace orv::SettingsSelfTest
