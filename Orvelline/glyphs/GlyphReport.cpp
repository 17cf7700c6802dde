#include "Orvelline/glyphs/GlyphReport.hpp"

#include <algorithm>
#include <cstdio>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/glyphs/WindowMatch.hpp"

namespace orv::GlyphReport {
namespace {

// Left-aligned in `width` characters (UTF-8 aware).
std::string padRight(const std::string& s, size_t width) {
    size_t chars = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= width ? s : s + std::string(width - chars, ' ');
}

std::string format(const char* fmt, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

} // namespace

std::string rowName(const std::string& identity) {
    std::string name = identity;
    std::replace(name.begin(), name.end(), '\x01', '/');
    size_t chars = 0, i = 0;
    for (; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) {
            if (chars == 42) break;
            ++chars;
        }
    }
    return name.substr(0, i);
}

int32_t run(const std::function<void(const std::string&)>& out) {
    GlyphCapture::persistValidation = false;
    if (!QVPermissionProbes::accessibility()) {
        out("accessibility not granted to THIS process; the census cannot be read.");
        return 1;
    }
    out(std::string("screen recording in this process: ") + (GlyphCapture::checkbox() ? "GRANTED" : "NOT GRANTED"));
    std::vector<BarItem> items = Census::menuBarItems();
    out("census: " + std::to_string(items.size()) + " items");
    const auto windows = GlyphCapture::itemWindows();
    out("status-item windows: " + std::to_string(windows.size()));
    std::vector<WindowMatch::Item> keyed;
    for (const auto& i : items) keyed.push_back({GlyphStore::identity(i), i.frame});
    const auto result = WindowMatch::match(keyed, windows);
    out("matched " + std::to_string(result.pairs.size()) + ", refused " + std::to_string(result.refused));
    out("");
    out(padRight("item", 42) + format(" %8s %7s %9s %6s %5s", "x", "w", "transp%", "mono", "ok"));

    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return items[a].frame.minX() < items[b].frame.minX(); });
    for (size_t idx : order) {
        const BarItem& item = items[idx];
        const std::string& id = keyed[idx].key;
        const std::string name = padRight(rowName(id), 42);
        const double x = item.frame.minX(), w = item.frame.width();
        auto pair = result.pairs.find(id);
        if (pair == result.pairs.end()) {
            out(name + format(" %8.0f %7.0f    REFUSED", x, w));
            continue;
        }
        auto picture = GlyphCapture::captureWindow(pair->second);
        if (!picture) {
            out(name + format(" %8.0f %7.0f    capture failed", x, w));
            continue;
        }
        const auto p = GlyphCapture::alphaProfile(*picture, 48, 16);
        out(name + format(" %8.0f %7.0f %8.1f%% %6s %5s", x, w, p.transparentFraction * 100,
                          p.monochrome ? "yes" : "no", GlyphCapture::windowCaptureLooksReal(*picture) ? "yes" : "NO"));
    }
    return 0;
}

int32_t run() {
    return run([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
}

} // namespace orv::GlyphReport
