#include "Orvelline/boards/GlowRender.hpp"

#include <cstdio>
#include <memory>

#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/boards/HideZoneGlow.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"

namespace orv::GlowRender {

namespace {

constexpr const char* kRampLabel = "the rendered glow ramps (not blank, not solid)";

} // namespace

bool ramps(const platform::Bitmap& bitmap) {
    const auto px = bitmap.pixels();
    if (px.empty() || SettingsKit::distinctColors(bitmap) < 9) return false;
    const int y = px.height / 2;
    const int left = 2, right = px.width - 6;
    const bool leftIn = left >= 0 && left < px.width, rightIn = right >= 0 && right < px.width;
    if (!leftIn || !rightIn) return leftIn != rightIn; // one missing side counts as different
    return px.at(left, y) != px.at(right, y);
}

int run(const std::string& dir) {
    // The folder may already exist, or be refused; the write below tells.
    (void)platform::fs::makeDirs(dir);
    auto view = std::make_shared<HideZoneGlow::GlowStripeView>(platform::Rect(0, 0, width, height));
    view->drawsGround = true;
    const auto bitmap = view->renderBitmap(1.0);
    const auto png = bitmap ? bitmap->pngData() : std::nullopt;
    if (!png) {
        std::printf("FAIL the glow content captures at all\n");
        return 1;
    }
    const std::string path = dir + "/" + fileName;
    const bool ok = ramps(*bitmap);
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", kRampLabel);
    const auto written = platform::fs::writeSafe(path, *png, false);
    if (!written) {
        std::printf("FAIL the glow is written to %s (%s)\n", path.c_str(), written.error.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return ok ? 0 : 1;
}

} // namespace orv::GlowRender
