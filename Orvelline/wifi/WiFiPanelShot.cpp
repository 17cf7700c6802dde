#include "Orvelline/wifi/WiFiPanelShot.hpp"

#include <cmath>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"

namespace orv::WiFiPanelShot {

std::optional<std::string> png(const platform::Image& image, double scale) {
    const platform::Size size = image.size();
    if (!(scale > 0) || !(size.width > 0) || !(size.height > 0)) return std::nullopt;
    auto bitmap = platform::Bitmap::makePixels(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)),
                                               scale);
    if (!bitmap) return std::nullopt;
    {
        platform::Context ctx(*bitmap);
        ctx.drawImage(image, {0, 0, size.width, size.height});
    }
    return bitmap->pngData();
}

} // namespace orv::WiFiPanelShot
