#include "platform/ui/Pasteboard.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/jsonio/JsonReader.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::ui {

namespace {

using nlohmann::json;

struct SharedBoard {
    int changeCount = 0;
    std::vector<PasteboardItem> items;
};

// {"changeCount": n, "items": [{"<type>": "<text>", ...}, ...]}
simstate::Parsed<SharedBoard> parseBoard(const std::string& text) {
    simstate::Parsed<SharedBoard> out;
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) {
        out.error = unread;
        return out;
    }
    if (!j.is_object()) {
        out.error = "not a JSON object";
        return out;
    }
    SharedBoard b;
    if (j.contains("changeCount") && j["changeCount"].is_number_integer()) b.changeCount = j["changeCount"].get<int>();
    if (j.contains("items")) {
        if (!j["items"].is_array()) {
            out.error = "items: expected a list";
            return out;
        }
        for (const json& item : j["items"]) {
            if (!item.is_object()) continue;
            PasteboardItem kept;
            for (const auto& [type, value] : item.items())
                if (value.is_string()) kept.setString(value.get<std::string>(), type);
            b.items.push_back(std::move(kept));
        }
    }
    out.value = std::move(b);
    return out;
}

std::string serializeBoard(const SharedBoard& b) {
    json items = json::array();
    for (const auto& item : b.items) {
        json one = json::object();
        for (const auto& type : item.types()) one[type] = *item.string(type);
        items.push_back(std::move(one));
    }
    return json{{"changeCount", b.changeCount}, {"items", std::move(items)}}.dump(1);
}

simstate::StateFile<SharedBoard>& boardFile() {
    // Never destroyed: threads may still read it while the process exits.
    static auto* f = new simstate::StateFile<SharedBoard>("pasteboard.json", parseBoard, serializeBoard,
                                                          [] { return SharedBoard{}; });
    return *f;
}

} // namespace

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
    static auto* board = new Pasteboard(generalName, true);
    return *board;
}

void Pasteboard::sync() const {
    if (!shared_) return;
    auto b = boardFile().read();
    items_ = b ? b->items : std::vector<PasteboardItem>{};
    changeCount_ = b ? b->changeCount : 0;
}

const std::vector<PasteboardItem>& Pasteboard::items() const {
    sync();
    return items_;
}

int Pasteboard::changeCount() const {
    sync();
    return changeCount_;
}

int Pasteboard::clearContents() {
    if (shared_) {
        (void)boardFile().mutate([](SharedBoard& b) {
            b.items.clear();
            ++b.changeCount;
            return true;
        });
        return changeCount();
    }
    items_.clear();
    return ++changeCount_;
}

void Pasteboard::writeItems(std::vector<PasteboardItem> items) {
    if (shared_) {
        (void)boardFile().mutate([&](SharedBoard& b) {
            for (auto& i : items) b.items.push_back(std::move(i));
            ++b.changeCount;
            return true;
        });
        return;
    }
    for (auto& i : items) items_.push_back(std::move(i));
    ++changeCount_;
}

std::vector<std::string> Pasteboard::types() const {
    sync();
    std::vector<std::string> out;
    for (const auto& item : items_)
        for (const auto& t : item.types())
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

std::optional<std::string> Pasteboard::string(const std::string& type) const {
    sync();
    for (const auto& item : items_)
        if (auto s = item.string(type)) return s;
    return std::nullopt;
}

} // namespace platform::ui
