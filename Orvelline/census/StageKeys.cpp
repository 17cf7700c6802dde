#include "Orvelline/census/StageKeys.hpp"

#include <algorithm>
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

std::vector<std::string> buttonFirst(const std::vector<std::string>& order) {
    const auto at = std::find(order.begin(), order.end(), buttonKey);
    if (at == order.end() || at == order.begin()) return order;
    std::vector<std::string> out{buttonKey};
    for (const auto& k : order)
        if (k != buttonKey) out.push_back(k);
    return out;
}

std::vector<std::string> handEdit(const std::vector<std::string>& published, const std::vector<std::string>& live,
                                  const std::set<std::string>& moved) {
    std::vector<std::string> out;
    for (const auto& k : published)
        if (!moved.count(k)) out.push_back(k);
    std::set<std::string> placed;
    for (size_t i = 0; i < live.size(); ++i) {
        const std::string& key = live[i];
        if (!moved.count(key) || !placed.insert(key).second) continue;
        size_t at = 0;
        for (size_t j = i; j-- > 0;) {
            const auto n = std::find(out.begin(), out.end(), live[j]);
            if (n != out.end()) {
                at = size_t(n - out.begin()) + 1;
                break;
            }
        }
        out.insert(out.begin() + std::ptrdiff_t(at), key);
    }
    return buttonFirst(out);
}

} // namespace orv::StageOrder
