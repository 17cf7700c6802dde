#include "platform/browser/Browser.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::browser {
namespace {

using nlohmann::json;

constexpr size_t kMaxTabs = 200;
constexpr size_t kMaxAddress = 8192;

struct State {
    int nextNumber = 1;
    std::vector<Tab> tabs;
};

simstate::Parsed<State> parse(const std::string& text) {
    using P = simstate::Parsed<State>;
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return P::failure(unread);
    if (!j.is_object()) return P::failure("expected an object");
    try {
        State s;
        s.nextNumber = j.value("next", 1);
        for (const json& t : j.value("tabs", json::array()))
        {
            Tab tab{t.at("number").get<int>(), t.at("address").get<std::string>(), t.value("title", "")};
            if (const auto sheet = t.find("sheet"); sheet != t.end() && sheet->is_object()) {
                tab.privateSheet = true;
                tab.session = sheet->value("session", "");
                tab.owner = sheet->value("owner", "");
                tab.callbackScheme = sheet->value("callbackScheme", "");
                tab.pid = sheet->value("pid", 0);
            }
            s.tabs.push_back(std::move(tab));
        }
        return P::success(std::move(s));
    } catch (const json::exception& e) {
        return P::failure(e.what());
    }
}

std::string serialize(const State& s) {
    json j{{"next", s.nextNumber}, {"tabs", json::array()}};
    for (const auto& t : s.tabs) {
        json tab{{"number", t.number}, {"address", t.address}, {"title", t.title}};
        if (t.privateSheet)
            tab["sheet"] = {{"session", t.session}, {"owner", t.owner}, {"callbackScheme", t.callbackScheme}, {"pid", t.pid}};
        j["tabs"].push_back(std::move(tab));
    }
    return j.dump(1);
}

simstate::StateFile<State>& file() {
    static auto* f = new simstate::StateFile<State>("browser.json", parse, serialize, [] { return State{}; });
    return *f;
}

} // namespace

std::vector<Tab> tabs() {
    const auto s = file().read();
    return s ? s->tabs : std::vector<Tab>{};
}

namespace {

std::optional<int> add(Tab tab, std::string* why) {
    int number = 0;
    const bool ok = file().mutate([&](State& s) {
        number = tab.number = s.nextNumber++;
        tab.address = tab.address.substr(0, kMaxAddress);
        s.tabs.push_back(tab);
        // The oldest tabs go first when there are too many.
        if (s.tabs.size() > kMaxTabs) s.tabs.erase(s.tabs.begin(), s.tabs.end() - kMaxTabs);
        return true;
    });
    if (!ok) {
        if (why) *why = file().lastProblem();
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<int> open(const std::string& address, std::string* why) { return add(Tab{0, address, ""}, why); }

std::optional<int> openSheet(const Tab& sheet, std::string* why) {
    Tab tab = sheet;
    tab.privateSheet = true;
    tab.title.clear();
    return add(std::move(tab), why);
}

bool show(int number, const std::string& address, const std::string& title) {
    return file().mutate([&](State& s) {
        auto it = std::find_if(s.tabs.begin(), s.tabs.end(), [&](const Tab& t) { return t.number == number; });
        if (it == s.tabs.end()) return false;
        it->address = address.substr(0, kMaxAddress);
        it->title = title;
        return true;
    });
}

bool close(int number) {
    return file().mutate([&](State& s) {
        const auto before = s.tabs.size();
        std::erase_if(s.tabs, [&](const Tab& t) { return t.number == number; });
        return s.tabs.size() != before;
    });
}

} // namespace platform::browser
