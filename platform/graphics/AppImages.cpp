#include "platform/graphics/AppImages.hpp"

#include <cstdlib>

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/host/Host.hpp"

namespace platform {

namespace {

Color colourOf(const std::string& hex) {
    if (hex.size() != 7 || hex[0] != '#') return Color::srgb(0.5, 0.5, 0.5);
    char* end = nullptr;
    const long v = std::strtol(hex.c_str() + 1, &end, 16);
    if (!end || *end != '\0') return Color::srgb(0.5, 0.5, 0.5);
    return Color::srgb(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0);
}

std::string initialOf(const std::string& name) {
    if (name.empty()) return "?";
    // One UTF-8 sequence.
    const unsigned char c = static_cast<unsigned char>(name[0]);
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return name.substr(0, n);
}

} // namespace

std::optional<Image> appDockIcon(const std::string& name, const std::string& colour, double side) {
    const Color fill = colourOf(colour);
    const std::string letter = initialOf(name);
    return Image::withHandler({side, side}, true, [fill, letter](Context& ctx, const Rect& r) {
        const double inset = r.width() * 0.06;
        const Rect body = r.insetBy(inset, inset);
        ctx.setFillColor(fill);
        ctx.fill(Path::roundedRect(body, body.width() * 0.22));
        TextAttributes a;
        a.font = Font::system(body.height() * 0.55, FontWeight::Semibold);
        a.color = Color::whiteColor();
        const TextLayout layout(AttributedString(letter, a));
        const Size s = layout.size();
        layout.draw(ctx, {body.midX() - s.width / 2, body.midY() - s.height / 2});
        return true;
    });
}

std::optional<Image> appBundleIcon(const std::string& bundlePath, double side) {
    auto name = host::infoStringOf(bundlePath, "CFBundleIconFile");
    if (!name || side <= 0) return std::nullopt;
    for (const char* ext : {".png", ".icns"})
        if (const size_t n = std::char_traits<char>::length(ext);
            name->size() > n && name->compare(name->size() - n, n, ext) == 0)
            name->resize(name->size() - n);
    auto image = appImageIn(bundlePath, *name);
    if (!image) return std::nullopt;
    return image->withSize({side, side});
}

std::optional<Image> appImageIn(const std::string& bundlePath, const std::string& name) {
    if (bundlePath.empty() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    const std::string path = bundlePath + "/Contents/Resources/" + name + ".png";
    if (!fs::isRegularFile(path)) return std::nullopt;
    return Image::readPNG(path, 1.0);
}

std::optional<Image> appImage(const std::string& name) {
    const auto bundle = host::bundlePath();
    if (!bundle) return std::nullopt;
    return appImageIn(*bundle, name);
}

} // namespace platform
