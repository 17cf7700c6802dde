#include "Orvelline/panels/Tools.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {

const ConvertUnit* ConvertFamily::unit(const std::string& id) const {
    for (const auto& u : units)
        if (u.id == id) return &u;
    return nullptr;
}

namespace Convert {

const std::vector<ConvertFamily>& families() {
    static const std::vector<ConvertFamily> all = {
        {"length",
         "Length",
         {{"mm", "Millimetres", "mm", 0.001},
          {"cm", "Centimetres", "cm", 0.01},
          {"m", "Metres", "m", 1},
          {"km", "Kilometres", "km", 1000},
          {"in", "Inches", "in", 0.0254},
          {"ft", "Feet", "ft", 0.3048},
          {"yd", "Yards", "yd", 0.9144},
          {"mi", "Miles", "mi", 1609.344}}},
        {"mass",
         "Weight",
         {{"g", "Grams", "g", 0.001},
          {"kg", "Kilograms", "kg", 1},
          {"oz", "Ounces", "oz", 0.028349523125},
          {"lb", "Pounds", "lb", 0.45359237},
          {"st", "Stone", "st", 6.35029318}}},
        {"temp",
         "Temperature",
         {{"c", "Celsius", "\u00B0C", 1, 0},
          {"f", "Fahrenheit", "\u00B0F", 5.0 / 9.0, -160.0 / 9.0},
          {"k", "Kelvin", "K", 1, -273.15}}},
        {"data",
         "Data",
         {{"b", "Bytes", "B", 1},
          {"kb", "Kilobytes", "KB", 1000},
          {"mb", "Megabytes", "MB", 1000000},
          {"gb", "Gigabytes", "GB", 1000000000},
          {"tb", "Terabytes", "TB", 1000000000000},
          {"kib", "Kibibytes", "KiB", 1024},
          {"mib", "Mebibytes", "MiB", 1048576},
          {"gib", "Gibibytes", "GiB", 1073741824}}},
        {"speed",
         "Speed",
         {{"mps", "Metres per second", "m/s", 1},
          {"kmh", "Kilometres per hour", "km/h", 1 / 3.6},
          {"mph", "Miles per hour", "mph", 0.44704},
          {"kn", "Knots", "kn", 1852.0 / 3600.0}}},
    };
    return all;
}

const ConvertFamily* family(const std::string& id) {
    for (const auto& f : families())
        if (f.id == id) return &f;
    return nullptr;
}

std::optional<double> convert(double value, const std::string& from, const std::string& to,
                              const std::string& familyId) {
    const ConvertFamily* f = family(familyId);
    if (!f) return std::nullopt;
    const ConvertUnit* a = f->unit(from);
    const ConvertUnit* b = f->unit(to);
    if (!a || !b) return std::nullopt;
    return b->fromBase(a->toBase(value));
}

std::string format(double value) {
    if (!std::isfinite(value)) return "\u2013";
    const double mag = std::fabs(value);
    char buf[64];
    if (value != 0 && (mag < 0.001 || mag >= 1e9)) {
        std::snprintf(buf, sizeof buf, "%.4g", value);
        return buf;
    }
    const int decimals = mag >= 100 ? 2 : mag >= 1 ? 3 : 5;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

} // namespace Convert

namespace ColorFormat {

platform::RGBA components(const platform::Color& color) {
    return color.srgbComponents().value_or(platform::RGBA{0, 0, 0, 1});
}

int channelByte(double c) {
    if (!(c < 1)) return 255; // at least 1, or not a number
    return int(std::round(std::max(c, 0.0) * 255));
}

std::string hex(const platform::Color& color) {
    const auto c = components(color);
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channelByte(c.r), channelByte(c.g), channelByte(c.b));
    return buf;
}

std::string rgb(const platform::Color& color) {
    const auto c = components(color);
    return "rgb(" + std::to_string(channelByte(c.r)) + ", " + std::to_string(channelByte(c.g)) + ", " +
           std::to_string(channelByte(c.b)) + ")";
}

namespace {
double linear(double c) {
    c = c >= 1 ? 1 : c < 0 ? 0 : c;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
} // namespace

double luminance(const platform::RGBA& c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double luminance(const platform::Color& color) { return luminance(components(color)); }

double contrast(const platform::Color& a, const platform::Color& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string ratioText(double ratio) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f:1", ratio);
    return buf;
}

} // namespace ColorFormat

namespace Swatches {

bool isHex(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::vector<std::string> load() {
    auto stored = platform::Defaults::standard().getArray(key);
    if (!stored) return {};
    std::vector<std::string> out;
    for (const auto& v : *stored) {
        auto s = v.asString();
        if (!s) return {};
        if (isHex(*s)) out.push_back(*s);
    }
    return out;
}

void remember(const std::string& hex) {
    if (!isHex(hex)) return;
    const std::string upper = platform::intl::upper(hex);
    std::vector<std::string> list = load();
    std::erase_if(list, [&](const std::string& s) { return platform::intl::upper(s) == upper; });
    list.insert(list.begin(), upper);
    if (list.size() > maxCount) list.resize(maxCount);
    platform::Defaults::standard().set(key, platform::Value(platform::ValueArray(list.begin(), list.end())));
}

std::optional<platform::Color> color(const std::string& hex) {
    if (!isHex(hex)) return std::nullopt;
    const unsigned long v = std::stoul(hex.substr(1), nullptr, 16);
    return platform::Color::srgb(double((v >> 16) & 0xff) / 255, double((v >> 8) & 0xff) / 255,
                                 double(v & 0xff) / 255, 1);
}

} // namespace Swatches

namespace ToolsSelfTest {

int run() {
    int failures = 0;
    auto check = [&](const std::string& name, bool ok) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", name.c_str());
        if (!ok) ++failures;
    };
    auto near = [](std::optional<double> v, double want) { return v && std::fabs(*v - want) < 1e-9; };
    using Convert::convert;
    using platform::Color;

    check("length: 1 km = 1000 m", near(convert(1, "km", "m", "length"), 1000));
    check("length: 1 mi = 1609.344 m", near(convert(1, "mi", "m", "length"), 1609.344));
    check("length: 12 in = 1 ft", near(convert(12, "in", "ft", "length"), 1));
    check("mass: 1 lb = 16 oz", near(convert(1, "lb", "oz", "mass"), 16));
    check("data: 1 GiB = 1073741824 B", near(convert(1, "gib", "b", "data"), 1073741824));
    check("speed: 1 kn = 1.852 km/h", near(convert(1, "kn", "kmh", "speed"), 1.852));
    check("temp: 100 C = 212 F", near(convert(100, "c", "f", "temp"), 212));
    check("temp: 32 F = 0 C", near(convert(32, "f", "c", "temp"), 0));
    check("temp: -40 C = -40 F (the crossing point)", near(convert(-40, "c", "f", "temp"), -40));
    check("temp: 0 C = 273.15 K", near(convert(0, "c", "k", "temp"), 273.15));
    check("negative control: 0 C must NOT convert to 0 F (offset dropped)", !near(convert(0, "c", "f", "temp"), 0));
    check("positive control for the same unit: 0 C converts to 32 F", near(convert(0, "c", "f", "temp"), 32));
    check("negative control: unknown source unit yields nil", !convert(1, "nope", "m", "length"));
    check("negative control: unknown family yields nil", !convert(1, "m", "m", "nope"));
    check("negative control: a conversion across families gives nothing", !convert(1, "kg", "m", "length"));
    check("format trims trailing zeros", Convert::format(1.5) == "1.5");
    check("format keeps integers clean", Convert::format(1000) == "1000");
    check("format has no negative zero", Convert::format(-0.0).rfind('-', 0) != 0);
    check("hex of pure red", ColorFormat::hex(Color::srgb(1, 0, 0)) == "#FF0000");
    check("hex of white", ColorFormat::hex(Color::srgb(1, 1, 1)) == "#FFFFFF");
    check("rgb string", ColorFormat::rgb(Color::srgb(0, 0.5, 1)) == "rgb(0, 128, 255)");
    check("negative control: out-of-gamut components clamp to a valid 7-char hex",
          Swatches::isHex(ColorFormat::hex(Color::srgb(1.02, -0.03, 0.5))));
    const Color white = Color::srgb(1, 1, 1), black = Color::srgb(0, 0, 0);
    check("contrast white/black is 21:1", std::fabs(ColorFormat::contrast(white, black) - 21) < 0.01);
    check("contrast is symmetric",
          std::fabs(ColorFormat::contrast(white, black) - ColorFormat::contrast(black, white)) < 1e-12);
    check("negative control: a color against itself is 1:1, not 21:1",
          std::fabs(ColorFormat::contrast(white, white) - 1) < 1e-12);
    check("swatch accepts a good hex", Swatches::isHex("#00FF7F"));
    check("negative control: swatch rejects a 6-char string with no hash", !Swatches::isHex("00FF7F"));
    check("negative control: swatch rejects non-hex digits", !Swatches::isHex("#00FF7Z"));
    check("negative control: swatch rejects a short string", !Swatches::isHex("#FFF"));
    check("swatch round-trips through a color",
          ColorFormat::hex(Swatches::color("#3366CC").value_or(Color::black())) == "#3366CC");

    if (failures == 0) std::printf("tools-selftest: ALL PASS\n");
    else std::printf("tools-selftest: %d FAILURE(S)\n", failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace ToolsSelfTest

} // namespace orv
