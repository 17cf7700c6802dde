#include "platform/ui/Pasteboard.hpp"

#include <algorithm>

#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {

void PasteboardItem::setString(const std::string& value, const std::string& type) {
    for (auto& [t, v] : strings_)
        if (t == type) {
            v = value;
            return;
        }
    strings_.emplace_back(type, value);
}

std::optional<std::string> PasteboardItem::string(const std::string& type) const {
    for (const auto& [t, v] : strings_)
        if (t == type) return v;
    return std::nullopt;
}

std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> out;
    for (const auto& [t, v] : strings_) out.push_back(t);
    return out;
}

Pasteboard& Pasteboard::drag() {
    assertMain("Pasteboard::drag");
    static auto* board = new Pasteboard(dragName);
    return *board;
}

Pasteboard& Pasteboard::general() {
    assertMain("Pasteboard::general");
    static auto* board = new Pasteboard(generalName);
    return *board;
}

int Pasteboard::clearContents() {
    items_.clear();
    return ++changeCount_;
}

void Pasteboard::writeItems(std::vector<PasteboardItem> items) {
    for (auto& i : items) items_.push_back(std::move(i));
    ++changeCount_;
}

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> out;
    for (const auto& item : items_)
        for (const auto& t : item.types())
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

std::optional<std::string> Pasteboard::string(const std::string& type) const {
    for (const auto& item : items_)
        if (auto s = item.string(type)) return s;
    return std::nullopt;
}

} // namespace platform::ui
