#pragma once
// Pairs census items with status-item windows by geometry: centres within
// `tolerance`, nearest centre first; then, only when the frame pairs vouch
// for the order, by rank.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Orvelline/glyphs/GlyphCapture.hpp"

namespace orv::WindowMatch {

inline constexpr double tolerance = 6;

struct Item {
    std::string key;
    platform::Rect frame;
};

struct Result {
    std::map<std::string, uint32_t> pairs;
    int refused = 0;
};

Result match(const std::vector<Item>& items, const std::vector<GlyphCapture::ItemWindow>& windows);

} // namespace orv::WindowMatch
