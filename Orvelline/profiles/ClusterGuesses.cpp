#include "Orvelline/profiles/ClusterGuesses.hpp"

#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::ClusterGuesses {

using nlohmann::json;

const char* const instructions =
    "You sort macOS menu bar icons into groups. Answer with exactly one word from this list: time, power, "
    "connection, live, remote, agents, context, tools, sync, health, other. time = clocks and calendars in the "
    "bar; power = battery and charging; connection = network, VPN, Wi-Fi, Bluetooth; live = recording, dictation, "
    "calls, microphones; remote = controlling or sharing other computers; agents = AI assistants; context = "
    "weather, meetings, what is next; tools = launchers, clipboards, window and text utilities; sync = cloud "
    "storage and backup; health = performance, CPU, memory, cleanup; other = anything else.";

std::string path() { return SUPPORT_DIR + "/cluster-guesses.json"; }

std::map<std::string, BarCluster> decode(const std::string& text) {
    std::map<std::string, BarCluster> out;
    const json j = platform::jsonio::parseBounded(text);
    if (!j.is_object()) return out;
    for (const auto& [bundle, value] : j.items())
        if (value.is_string())
            if (const auto c = barCluster(value.get<std::string>())) out[bundle] = *c;
    return out;
}

std::map<std::string, BarCluster> load() {
    std::map<std::string, BarCluster> out;
    StoredFile::Options o;
    o.damagedEventId = "persona.damaged";
    o.whatFollows = "the apps are asked about again";
    o.maxBytes = size_t(1) << 20;
    o.setAsideDamaged = false; // the next store replaces it
    StoredFile::load(
        path(),
        [&](const std::string& bytes, std::string&) {
            out = decode(bytes);
            return true;
        },
        o);
    return out;
}

void store(const std::map<std::string, BarCluster>& guesses) {
    json j = json::object();
    for (const auto& [bundle, cluster] : guesses) j[bundle] = rawValue(cluster);
    (void)StoredFile::save(path(), j.dump()); // members come out sorted
}

std::optional<BarCluster> parse(std::string_view answer) {
    std::string piece;
    const auto judge = [&]() -> std::optional<BarCluster> {
        if (piece.empty()) return std::nullopt;
        const auto c = barCluster(piece);
        piece.clear();
        return c;
    };
    for (const char ch : answer) {
        const unsigned char u = static_cast<unsigned char>(ch);
        // Bytes of other scripts count as letters: "étools" is no cluster word.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80) {
            piece += char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
        } else if (const auto c = judge()) {
            return c;
        }
    }
    return judge();
}

std::vector<BarEntry> unsorted(const std::vector<BarEntry>& entries, const std::map<std::string, BarCluster>& known) {
    std::vector<BarEntry> out;
    std::set<std::string> asked;
    for (const auto& e : entries) {
        if (e.ownReadout || e.bundle.empty() || known.count(e.bundle)) continue;
        if (ClusterCatalog::rule(e.bundle, e.identifier, e.label)) continue;
        if (asked.insert(e.bundle).second) out.push_back(e);
    }
    return out;
}

namespace {

struct Pass {
    std::vector<BarEntry> queue;
    size_t next = 0;
    int sorted = 0;
    std::map<std::string, BarCluster> guesses;
    std::function<void(int)> then;
};

void step(const std::shared_ptr<Pass>& pass) {
    if (pass->next >= pass->queue.size()) {
        if (pass->sorted > 0) {
            store(pass->guesses);
            EventLog::record("persona.sorted", "the on-device model sorted " + std::to_string(pass->sorted) +
                                                   " app(s) into clusters");
        }
        if (pass->then) pass->then(pass->sorted);
        return;
    }
    const BarEntry e = pass->queue[pass->next++];
    ClusterModel::ask(e.name, e.bundle, e.label, [pass, bundle = e.bundle](std::optional<BarCluster> c) {
        if (c) {
            pass->guesses[bundle] = *c;
            ++pass->sorted;
        }
        step(pass);
    });
}

} // namespace

void sortUnknown(const std::vector<BarEntry>& entries, std::function<void(int sorted)> then) {
    const auto todo = unsorted(entries, load());
    if (todo.empty() || platform::ws::WindowServer::shared().osMajor() < 26) {
        if (then) then(0);
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->then = std::move(then);
    platform::MainLoop::post([pass, entries] {
        pass->guesses = load();
        pass->queue = unsorted(entries, pass->guesses);
        if (pass->queue.size() > perPass) pass->queue.resize(perPass);
        step(pass);
    });
}

} // namespace orv::ClusterGuesses

namespace orv::ClusterModel {

namespace {

// The first `n` characters of UTF-8 text, never splitting one.
std::string firstCharacters(const std::string& text, size_t n) {
    size_t at = 0, count = 0;
    while (at < text.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        at = std::min(text.size(), at + len);
        ++count;
    }
    return text.substr(0, at);
}

} // namespace

std::string prompt(const std::string& app, const std::string& bundle, const std::string& label) {
    return "App: " + app + ". Bundle id: " + bundle + ". Icon description: " +
           firstCharacters(label, ClusterGuesses::labelLimit) + ".";
}

void ask(const std::string& app, const std::string& bundle, const std::string& label,
         std::function<void(std::optional<BarCluster>)> done) {
    if (!platform::model::isAvailable()) {
        done(std::nullopt);
        return;
    }
    platform::model::respond(ClusterGuesses::instructions, prompt(app, bundle, label),
                             [done = std::move(done)](std::optional<std::string> text) {
                                 done(text ? ClusterGuesses::parse(*text) : std::nullopt);
                             });
}

} // namespace orv::ClusterModel
