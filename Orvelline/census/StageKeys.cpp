#include "Orvelline/census/StageKeys.hpp"

#include <map>

#include "Orvelline/census/ItemText.hpp"

namespace orv::StageOrder {

namespace {
constexpr std::string_view ownBundle = "com.zentrova.orvelline";
}

std::string itemName(std::string_view label, std::string_view identifier) {
    if (!identifier.empty()) return ItemText::normalized(identifier);
    std::string_view piece = label;
    size_t at = 0;
    while (at <= label.size()) {
        const size_t cut = label.find_first_of(":,", at);
        const std::string_view p = label.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at);
        if (!p.empty()) {
            piece = p;
            break;
        }
        if (cut == std::string_view::npos) break;
        at = cut + 1;
    }
    return ItemText::lettersOnly(piece);
}

std::vector<std::string> keys(const std::vector<KeyedItem>& items, const std::set<std::string>& singles) {
    std::vector<std::string> out;
    out.reserve(items.size());
    std::map<std::string, int> seen;
    for (const auto& item : items) {
        std::string key =
            singles.count(item.bundle) ? item.bundle : item.bundle + "#" + itemName(item.label, item.identifier);
        const int repeat = seen[key]++;
        if (repeat > 0) key += "#" + std::to_string(repeat);
        out.push_back(std::move(key));
    }
    return out;
}

std::string ownKey(std::string_view identifier) {
    return std::string(ownBundle) + "#" + ItemText::normalized(identifier);
}

std::optional<std::string> ownReadout(std::string_view key) {
    for (const char* ident : syncableOwn)
        if (ownKey(ident) == key) return std::string(ident);
    return std::nullopt;
}

} // namespace orv::StageOrder
