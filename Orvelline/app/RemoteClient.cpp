#include "Orvelline/app/RemoteClient.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "Orvelline/verbs/RemoteVerb.hpp"
#include <unistd.h>

namespace orv::RemoteClient {
namespace {

std::string joined(const std::vector<std::string>& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) out += (i == from ? "" : " ") + words[i];
    return out;
}

std::string currentDirectory() {
    std::string buf(4096, '\0');
    if (!::getcwd(buf.data(), buf.size())) return {};
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

Plan usage(const char* line) { return Plan{std::string(line), {}}; }
Plan call(std::function<int()> f) { return Plan{std::nullopt, std::move(f)}; }

} // namespace

std::string absolute(const std::string& path, const std::string& cwd) {
    return path.rfind('/', 0) == 0 ? path : cwd + "/" + path;
}

Plan plan(const std::vector<std::string>& words, const std::string& cwd) {
    namespace R = RemoteVerb;
    const std::string verb = words.empty() ? std::string() : words[0];
    // Position 1 is the first word after the verb.
    auto at = [&](size_t i) -> std::optional<std::string> {
        return i < words.size() ? std::optional<std::string>(words[i]) : std::nullopt;
    };
    const auto a1 = at(1), a2 = at(2);

    // A relative path needs the current folder; one that cannot be read (a
    // deleted folder) would root the path at "/".
    static const std::set<std::string> pathVerbs = {"render-layout", "render-pane", "battery", "render-row",
                                                    "wifi-hero"};
    if (cwd.empty() && pathVerbs.count(verb) && a1 && a1->rfind('/', 0) != 0 &&
        !(verb == "battery" && *a1 == "ask-bluetooth"))
        return Plan{"the current folder cannot be read (was it deleted?), so the relative path '" + *a1 +
                        "' cannot be made absolute; nothing was sent. Give an absolute path.",
                    {}};

    if (words.empty()) return Plan{std::string("usage: --remote <verb> [arguments]; ") + knownVerbs, {}};
    if (verb == "place-divider") return call([] { return R::send(); });
    if (verb == "collapse") return call([] { return R::sendCollapse(true); });
    if (verb == "expand") return call([] { return R::sendCollapse(false); });
    if (verb == "row") {
        if (a1 && *a1 != "open" && *a1 != "close") return usage("usage: --remote row open|close");
        const bool open = !a1 || *a1 == "open";
        return call([open] { return R::sendRow(open); });
    }
    if (verb == "reseat") return call([] { return R::sendReseat(); });
    if (verb == "restore-layout") return call([] { return R::sendRestoreLayout(); });
    if (verb == "render-layout") {
        if (!a1) return usage("usage: --remote render-layout <path.png>");
        return call([p = absolute(*a1, cwd)] { return R::sendRenderLayout(p); });
    }
    if (verb == "arrangement") return call([] { return R::sendArrangement(std::nullopt); });
    if (verb == "render-pane") {
        if (!a1) return usage("usage: --remote render-pane <folder>");
        return call([d = absolute(*a1, cwd)] { return R::sendArrangement(d); });
    }
    if (verb == "battery") {
        if (a1 && *a1 == "ask-bluetooth") return call([] { return R::sendBattery(std::nullopt, true); });
        std::optional<std::string> png;
        if (a1) png = absolute(*a1, cwd);
        return call([png] { return R::sendBattery(png, false); });
    }
    if (verb == "census") return call([] { return R::sendCensus(); });
    static const std::map<std::string, std::string> plainSync = {
        {"layout-publish", "publish"}, {"layout-pull", "pull"}, {"layout-realize", "realize"}, {"layout-order", "order"}};
    if (auto it = plainSync.find(verb); it != plainSync.end())
        return call([action = it->second] { return R::sendLayoutSync(action, ""); });
    if (verb == "layout-seat" || verb == "layout-profile") {
        const std::string action = verb == "layout-seat" ? "seat" : "profile";
        return call([action, arg = joined(words, 1)] { return R::sendLayoutSync(action, arg); });
    }
    if (verb == "render-row") {
        // A mistyped word is refused, never taken for Row 1.
        if (!a1 || (a2 && *a2 != "row2")) return usage("usage: --remote render-row <path.png> [row2]");
        const bool row2 = a2.has_value();
        return call([p = absolute(*a1, cwd), row2] { return R::sendRenderRow(p, row2); });
    }
    if (verb == "combined") {
        if (a1 && *a1 != "on" && *a1 != "off") return usage("usage: --remote combined on|off");
        const bool on = !a1 || *a1 == "on";
        return call([on] { return R::sendCombined(on); });
    }
    if (verb == "module") {
        if (!a1 || !a2 || (*a2 != "on" && *a2 != "off"))
            return usage("usage: --remote module clock|weather|battery|metrics|bluetooth on|off");
        return call([m = *a1, on = *a2 == "on"] { return R::sendModule(m, on); });
    }
    if (verb == "readouts") return call([] { return R::sendReadouts(); });
    if (verb == "wifi-hero") {
        std::optional<std::string> png;
        if (a1) png = absolute(*a1, cwd);
        return call([png] { return R::sendWiFiHero(png); });
    }
    if (verb == "wifi-show-name") return call([] { return R::sendWiFiShowName(); });
    if (verb == "wifi-switch-band") {
        static const std::map<std::string, int64_t> bands = {{"2.4", 1}, {"5", 2}, {"6", 3}};
        std::optional<int64_t> band;
        if (a1) {
            auto it = bands.find(*a1);
            if (it == bands.end()) return usage("usage: --remote wifi-switch-band [2.4|5|6]");
            band = it->second;
        }
        return call([band] { return R::sendWiFiSwitchBand(band); });
    }
    if (verb == "bluetooth") return call([] { return R::sendBluetooth(); });
    if (verb == "bluetooth-device") {
        if (words.size() < 3 || (*a1 != "connect" && *a1 != "disconnect"))
            return usage("usage: --remote bluetooth-device connect|disconnect <device name or address>");
        return call([d = joined(words, 2), connect = *a1 == "connect"] { return R::sendBluetoothDevice(d, connect); });
    }
    return Plan{"unknown remote verb '" + verb + "'; " + knownVerbs, {}};
}

int run(const std::vector<std::string>& args) {
    auto it = std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--remote");
    std::vector<std::string> words(it == args.end() ? args.end() : it + 1, args.end());
    const Plan p = plan(words, currentDirectory());
    if (p.usage) {
        std::printf("%s\n", p.usage->c_str());
        std::fflush(stdout);
        return 2;
    }
    return p.send();
}

} // namespace orv::RemoteClient
