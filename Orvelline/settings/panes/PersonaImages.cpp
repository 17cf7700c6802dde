#include "Orvelline/settings/panes/PersonaImages.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/Workspace.hpp"

namespace orv::PersonaImages {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kSymbols = {{
    {"orvelline.clock", "clock"},
    {"orvelline.combined", "clock"},
    {"orvelline.weather", "cloud.sun"},
    {"orvelline.battery", "battery.75percent"},
    {"orvelline.wifi", "wifi"},
    {"orvelline.bluetooth", "antenna.radiowaves.left.and.right"},
    {"orvelline.metrics", "gauge.with.dots.needle.50percent"},
}};
// The application's icon by its bundle identifier, from where it is installed.
std::optional<platform::Image> appIcon(const std::string& bundle) {
    if (bundle.empty()) return std::nullopt;
    const auto path = platform::ui::Workspace::urlForApplication(bundle);
    if (!path) return std::nullopt;
    return platform::ui::Workspace::iconForFile(*path);
}

} // namespace

std::map<std::string, std::string> lastSources;
std::set<std::string> sourcedFromBar;

std::map<std::string, platform::Image> capture(const std::optional<Personas::Inventory>& inventory) {
    std::map<std::string, platform::Image> pictures;
    if (!inventory) return pictures;
    auto& store = GlyphStore::shared();
    for (const auto& [key, item] : inventory->placed) {
        std::optional<platform::Image> picture;
        if (item.onBar) picture = store.glyph(identityKey(item), item.x);
        if (picture) {
            sourcedFromBar.insert(key);
        } else if (!Personas::isOrvelline(item)) {
            picture = appIcon(item.bundle);
        } else {
            picture = readoutSymbol(item.identifier);
        }
        if (picture) pictures.emplace(key, std::move(*picture));
    }
    lastSources.clear();
    for (const auto& [key, item] : inventory->placed) {
        const auto it = pictures.find(key);
        lastSources[key] = it == pictures.end()   ? "name only"
                           : sourcedFromBar.count(key) ? "bar"
                           : it->second.isTemplate()   ? "readout symbol"
                                                       : "app icon";
    }
    sourcedFromBar.clear();
    return pictures;
}

std::optional<std::string> readoutSymbolName(std::string_view identifier) {
    for (const auto& [id, name] : kSymbols)
        if (id == identifier) return std::string(name);
    return std::nullopt;
}

std::optional<platform::Image> readoutSymbol(std::string_view identifier) {
    const auto name = readoutSymbolName(identifier);
    if (!name) return std::nullopt;
    auto image = platform::symbols::symbol(*name, 13, platform::FontWeight::Regular);
    if (!image) return std::nullopt;
    image->setTemplate(true);
    return image;
}

platform::Image tinted(const platform::Image& image, const platform::Color& color) {
    const platform::Size pt = image.size();
    const int w = std::max(1, static_cast<int>(std::ceil(pt.width * 2)));
    const int h = std::max(1, static_cast<int>(std::ceil(pt.height * 2)));
    auto bitmap = platform::Bitmap::makePixels(w, h, 2.0);
    if (!bitmap) return image;
    {
        platform::Context ctx(*bitmap);
        const platform::Rect all{0, 0, w / 2.0, h / 2.0};
        ctx.drawImage(image, all);
        // Only the inked pixels take the colour, each keeping its coverage.
        ctx.setCompositeOp(platform::CompositeOp::SourceAtop);
        ctx.setFillColor(color);
        ctx.fillRect(all);
    }
    return platform::Image::fromBitmap(*bitmap, pt);
}

double inkCoverage(const platform::Image& image) {
    const auto bitmap = image.bitmapRepresentation();
    if (!bitmap) return 1;
    const platform::PixelData px = bitmap->pixels();
    long inked = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            if (px.alphaAt(x, y) > 127) ++inked;
    return static_cast<double>(inked) / std::max(1L, static_cast<long>(px.width) * px.height);
}

platform::Color tintColor() {
    const platform::Color ink = Chrome::ink();
    if (auto c = ink.srgbComponents()) return platform::Color::deviceRGB(c->r, c->g, c->b, c->a);
    return ink;
}

} // namespace orv::PersonaImages
