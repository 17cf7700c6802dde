#include "Orvelline/power/DrainExplain.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/OutsideText.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::DrainExplain {
namespace {

const std::map<std::string, std::string, std::less<>>& plainNames() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"WindowServer", "Drawing the screen"},
        {"coreaudiod", "Audio"},
        {"fileproviderd", "Cloud file sync"},
        {"bztransmit", "Backblaze backup"},
        {"bzfilelist", "Backblaze backup"},
        {"bzserv", "Backblaze backup"},
        {"TGOnDeviceInferenceProviderService", "Apple on-device AI"},
        {"modelmanagerd", "Apple on-device AI"},
        {"modelcatalogd", "Apple on-device AI"},
        {"mediaanalysisd", "Apple photo analysis"},
        {"photoanalysisd", "Apple photo analysis"},
        {"suggestd", "Apple suggestions"},
        {"mds_stores", "Spotlight indexing"},
        {"mds", "Spotlight indexing"},
        {"mdworker_shared", "Spotlight indexing"},
        {"corespotlightd", "Spotlight indexing"},
        {"com.apple.Virtualization.VirtualMachine", "Virtual machine"},
        {"wireguard-go", "VPN tunnel"},
        {"syncthing", "Syncthing"},
        {"Python", "Scripts"},
        {"python", "Scripts"},
        {"python3", "Scripts"},
        {"bash", "Scripts"},
        {"node", "Scripts"},
    };
    return table;
}

// A decimal number (fractions allowed), the whole text.
std::optional<double> decimal(std::string_view t) {
    if (t.empty()) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string_view trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string_view appNameView(std::string_view path) {
    const size_t app = path.find(".app/");
    const std::string_view head = app == std::string_view::npos ? path : path.substr(0, app);
    const size_t slash = head.rfind('/');
    return slash == std::string_view::npos ? head : head.substr(slash + 1);
}

// Printable ASCII is never stripped, so most names are taken as they are.
std::string safeText(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return OutsideText::stripped(text);
    return std::string(text);
}

const platform::Value* field(const platform::ValueDict& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

} // namespace

std::string plainName(const std::string& name) {
    auto it = plainNames().find(name);
    return it == plainNames().end() ? name : it->second;
}

std::string appName(std::string_view path) { return std::string(appNameView(path)); }

std::optional<double> parseTime(std::string_view text) {
    double days = 0;
    std::string_view rest = text;
    if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
        days = decimal(text.substr(0, dash)).value_or(0);
        rest = text.substr(dash + 1);
    }
    double value = 0;
    bool any = false;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view piece = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (piece.empty()) continue;
        const auto v = decimal(piece);
        if (!v) return std::nullopt;
        value = value * 60 + *v;
        any = true;
    }
    if (!any) return std::nullopt;
    return days * 86400 + value;
}

std::vector<PsRow> parsePs(std::string_view text) {
    std::vector<PsRow> rows;
    rows.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // At most two splits on " ", empty pieces dropped; the rest is the path.
        std::string_view pieces[3];
        size_t count = 0;
        while (!line.empty() && count < 2) {
            const size_t sp = line.find(' ');
            const std::string_view piece = line.substr(0, sp);
            line = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
            if (!piece.empty()) pieces[count++] = piece;
        }
        if (count == 2 && !line.empty()) pieces[count++] = line;
        if (count != 3) continue;
        int64_t pid = 0;
        auto r = std::from_chars(pieces[0].data(), pieces[0].data() + pieces[0].size(), pid);
        if (r.ec != std::errc() || r.ptr != pieces[0].data() + pieces[0].size()) continue;
        const auto seconds = parseTime(pieces[1]);
        if (!seconds) continue;
        rows.push_back(psRow(pid, *seconds, pieces[2]));
    }
    return rows;
}

PsRow psRow(int64_t pid, double seconds, std::string_view command) {
    return {pid, seconds, safeText(appNameView(trimmed(command)))};
}

std::vector<DrainRow> shares(const std::vector<PsRow>& before, const std::vector<PsRow>& after) {
    // Sorted by pid, the first row of a pid first: that one counts.
    std::vector<std::pair<int64_t, double>> earlier;
    earlier.reserve(before.size());
    for (const PsRow& r : before) earlier.emplace_back(r.pid, r.seconds);
    std::stable_sort(earlier.begin(), earlier.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, double>> deltas;
    deltas.reserve(after.size());
    double sum = 0;
    for (const PsRow& r : after) {
        const auto it = std::lower_bound(earlier.begin(), earlier.end(), r.pid,
                                         [](const auto& e, int64_t pid) { return e.first < pid; });
        const double delta = r.seconds - (it == earlier.end() || it->first != r.pid ? 0 : it->second);
        if (!(delta > 0)) continue;
        deltas.emplace_back(plainName(r.name), delta);
        sum += delta;
    }
    if (deltas.empty() || !(sum > 0)) return {};
    for (auto& [name, d] : deltas) d = d / sum * 100;
    return rolled(deltas, 5);
}

std::vector<DrainRow> rolled(const std::vector<std::pair<std::string, double>>& rows, int limit) {
    // Sums in the order names first appear, each added to in row order.
    std::vector<std::pair<std::string_view, double>> sums;
    std::unordered_map<std::string_view, size_t> at;
    at.reserve(rows.size());
    for (const auto& [name, percent] : rows) {
        const auto [it, added] = at.try_emplace(name, sums.size());
        if (added) sums.emplace_back(name, 0.0);
        sums[it->second].second += percent;
    }
    std::vector<DrainRow> out;
    for (const auto& [name, sum] : sums) {
        const int share = sum > 0 ? int(std::lround(std::min(sum, 100.0))) : 0;
        if (share > 0) out.push_back({std::string(name), share});
    }
    std::stable_sort(out.begin(), out.end(), [](const DrainRow& a, const DrainRow& b) {
        return a.share != b.share ? a.share > b.share : a.name < b.name;
    });
    if (out.size() > size_t(std::max(limit, 0))) out.resize(size_t(std::max(limit, 0)));
    return out;
}

std::optional<DrainReading> parseQuenlow(std::string_view body) {
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    const auto live = j.find("live");
    if (live == j.end() || !live->is_object()) return std::nullopt;
    const auto top = live->find("top");
    if (top == live->end() || !top->is_array()) return std::nullopt;
    std::vector<std::pair<std::string, double>> pairs;
    for (const auto& e : *top) {
        if (!e.is_object()) return std::nullopt; // "an array of objects"
        const auto label = e.find("label"), share = e.find("share");
        if (label == e.end() || !label->is_string() || share == e.end() || !share->is_number()) continue;
        const double v = share->get<double>();
        if (!std::isfinite(v) || v < 0 || v > 100) continue;
        // The energy app's labels are drawn and printed: no direction overrides or controls.
        const std::string name = OutsideText::stripped(label->get<std::string>());
        if (name.empty()) continue;
        pairs.emplace_back(plainName(name), v);
    }
    if (pairs.empty()) return std::nullopt;
    DrainReading r;
    r.rows = rolled(pairs, 5);
    r.windowText = "Last 10 minutes";
    return r;
}

Holds holds() {
    const auto table = platform::power::assertionsByProcess();
    if (!table) return {};
    return interpret(*table, [](int32_t pid) {
        const std::string path = platform::power::processPath(pid);
        return path.empty() ? "pid " + std::to_string(pid) : appName(path);
    });
}

Holds interpret(const platform::power::AssertionTable& table, const std::function<std::string(int32_t)>& name) {
    const double now = platform::Clock::wall();
    std::set<std::string> screen;
    std::map<std::string, int> microphone;
    for (const auto& [pid, list] : table) {
        for (const platform::Value& one : list) {
            const auto* d = one.asDictionary();
            if (!d) continue;
            auto text = [&](const char* key) {
                const platform::Value* v = field(*d, key);
                return v ? v->asString().value_or("") : std::string();
            };
            const std::string type = text("AssertType"), assertName = text("AssertName");
            if ((type == "PreventUserIdleDisplaySleep" || type == "NoDisplaySleepAssertion") &&
                assertName.rfind("com.apple.", 0) != 0)
                screen.insert(name(pid));
            if (assertName.find("BuiltInMicrophoneDevice") == std::string::npos) continue;
            const platform::Value* behalf = field(*d, "AssertionOnBehalfOfPID");
            const auto app = behalf ? behalf->looseInteger() : std::nullopt;
            if (!behalf || !behalf->isNumber() || !app || *app < INT32_MIN || *app > INT32_MAX) continue;
            const platform::Value* since = field(*d, "AssertStartWhen");
            const auto start = since ? since->asDate() : std::nullopt;
            const double elapsed = start ? (now - *start) / 60 : 0;
            const int minutes = std::isfinite(elapsed) ? int(std::clamp(std::trunc(elapsed), 0.0, 1e9)) : 0;
            int& kept = microphone.try_emplace(name(int32_t(*app)), 0).first->second;
            kept = std::max(kept, minutes);
        }
    }
    Holds out;
    out.screen.assign(screen.begin(), screen.end());
    for (const auto& [n, m] : microphone) out.microphone.push_back({n, m});
    std::stable_sort(out.microphone.begin(), out.microphone.end(), [](const DrainHold& a, const DrainHold& b) {
        return a.minutes != b.minutes ? a.minutes > b.minutes : a.name < b.name;
    });
    return out;
}

} // namespace orv::DrainExplain
