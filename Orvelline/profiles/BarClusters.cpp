#include "Orvelline/profiles/BarClusters.hpp"

#include <unordered_map>

#include "Orvelline/census/PlanIndex.hpp"

namespace orv {

namespace {

struct ClusterTexts {
    const char* raw;
    const char* title;
    const char* shortTitle;
    const char* question;
    const char* symbol;
};

// In declaration order.
constexpr ClusterTexts texts[] = {
    {"time", "Date and time", "Time", "What day and time is it?", "clock"},
    {"power", "Power", "Power", "Am I on power, and is clamshell mode on?", "battery.75percent"},
    {"connection", "Connection", "Network", "Am I online, and on which network?", "wifi"},
    {"live", "Listening and recording", "Live", "Is something recording or listening?", "waveform"},
    {"remote", "Other Macs", "Remote", "Which of my other Macs can I reach?", "display.2"},
    {"agents", "Assistants", "Assistants", "What are my assistants doing?", "sparkles"},
    {"context", "Weather and meetings", "Today", "What is the weather, and when is my next meeting?", "cloud.sun"},
    {"tools", "Tools", "Tools", "Which tools do I open myself?", "wrench.and.screwdriver"},
    {"sync", "Sync and backup", "Sync", "Are my files up to date?", "arrow.triangle.2.circlepath"},
    {"health", "Performance", "Performance", "Is this Mac working hard?", "gauge.with.dots.needle.33percent"},
    {"other", "Everything else", "Other", "Which other apps are on my bar?", "square.grid.2x2"},
};
static_assert(std::size(texts) == allClusters.size());

const ClusterTexts& textsOf(BarCluster c) { return texts[size_t(c)]; }

using C = BarCluster;
using Bundles = std::vector<std::string>;
constexpr auto none = std::nullopt;

ClusterRule row(std::string id, Bundles bundles, std::optional<std::string> match, C cluster, int rank,
                std::optional<std::string> duplicateOf = none, bool pinned = false, bool behind = false) {
    return ClusterRule{std::move(id), std::move(bundles),     std::move(match), cluster,
                       rank,          std::move(duplicateOf), pinned,           behind};
}

std::vector<ClusterRule> makeRules() {
    const std::string own = ClusterCatalog::orvelline, cc = ClusterCatalog::controlCenter,
                      istat = ClusterCatalog::bjangoStatus;
    constexpr bool pinned = true, behind = true;
    return {
        row("orvelline.clock", {own}, "orvellineclock", C::time, 0),
        row("orvelline.combined", {own}, "orvellinecombined", C::time, 1),
        row("system.clock", {cc}, "clock", C::time, 9, none, pinned),
        row("istat.time", {istat}, "time", C::time, 5, "orvelline.clock"),
        row("orvelline.battery", {own}, "orvellinebattery", C::power, 0),
        row("system.battery", {cc}, "battery", C::power, 5, "orvelline.battery"),
        row("varnick", {"com.zentrova.varnick"}, none, C::power, 2, "orvelline.battery"),
        row("istat.battery", {istat}, "battery", C::power, 6, "orvelline.battery"),
        row("system.controlcenter", {cc}, "controlcenter", C::tools, 99, none, pinned),
        row("system.audiovideo", {cc}, "audiovideo", C::live, 99, none, pinned),
        row("orvelline.wifi", {own}, "orvellinewifi", C::connection, 0),
        row("system.wifi", {cc}, "wifi", C::connection, 0),
        row("orvelline.bluetooth", {own}, "orvellinebluetooth", C::connection, 1),
        row("system.bluetooth", {cc}, "bluetooth", C::connection, 1),
        row("ostrivane", {"com.kelvaroduvrenne.ostrivane.mac"}, none, C::connection, 2),
        row("nordvpn", {"com.nordvpn.macos"}, none, C::connection, 3),
        row("tailscale", {"io.tailscale.ipn.macsys", "io.tailscale.ipn.macos"}, none, C::connection, 4),
        row("system.sound", {cc}, "sound", C::connection, 5),
        row("istat.network", {istat}, "network", C::connection, 6),
        row("cindervale", {"app.zentrova.mac"}, none, C::live, 0),
        row("wispr", {"com.electron.wispr-flow"}, none, C::live, 1),
        row("zelbrow", {"com.zentrova.zelbrow"}, none, C::live, 2),
        row("zoom", {"us.zoom.xos"}, none, C::live, 3),
        row("screencapture", {"com.apple.screencaptureui"}, none, C::live, 4),
        row("system.focus", {cc}, "focus", C::live, 5),
        row("ombreldesktop", {"com.zentrova.ombreldesktop"}, none, C::remote, 0),
        row("prandel", {"com.zentrova.prandel"}, none, C::remote, 1),
        row("drovik", {"com.zentrova.drovik"}, none, C::remote, 2),
        row("ombrelmymac", {"com.kelvaroduvrenne.ombrelmymac.mac"}, none, C::remote, 3),
        row("jumpdesktop", {"com.p5sys.jump.connect"}, none, C::remote, 4),
        row("synergy", {"com.symless.synergy"}, none, C::remote, 5),
        row("kestrelo", {"com.zentrova.kestrelo", "com.kelvaroduvrenne.kestrelo", "com.kelvaroduvrenne.quillfen"}, none,
            C::agents, 0),
        row("claude", {"com.anthropic.claudefordesktop"}, none, C::agents, 1),
        row("claudeqv", {"com.anthropic.claudefordesktop.qv"}, none, C::agents, 2),
        row("chatgpt", {"com.openai.codex", "com.openai.chat", "ChatGPTHelper"}, none, C::agents, 3),
        row("antigravity", {"com.google.antigravity"}, none, C::agents, 4),
        row("orvelline.weather", {own}, "orvellineweather", C::context, 0),
        row("granola", {"com.granola.app"}, none, C::context, 1),
        row("fantastical", {"85C27NK92C.com.flexibits.fantastical2.mac.helper"}, none, C::context, 2),
        row("weathermenu", {"com.apple.weather.menu"}, none, C::context, 5, "orvelline.weather"),
        row("istat.weather", {istat}, "weather", C::context, 6, "orvelline.weather"),
        row("spotlight", {"com.apple.Spotlight"}, none, C::tools, 0),
        row("quorrin", {"com.zentrova.quorrin"}, none, C::tools, 1),
        row("brevanto", {"com.zentrova.sallowmere"}, none, C::tools, 2),
        row("quibbon", {"app.zentrova.quibbon"}, none, C::tools, 3),
        row("onepassword", {"com.1password.1password"}, none, C::tools, 4),
        row("bettertouchtool", {"com.hegenberg.bettertouchtool-setapp", "com.hegenberg.BetterTouchTool"}, none,
            C::tools, 5),
        row("alfred", {"com.runningwithcrayons.Alfred"}, none, C::tools, 6),
        row("cleanshot", {"com.getcleanshot.app-setapp", "pl.maketheweb.cleanshotx"}, none, C::tools, 7),
        row("clop", {"com.lowtechguys.Clop"}, none, C::tools, 8),
        row("pemblor", {"com.zentrova.pemblor"}, none, C::tools, 9),
        row("tamberlo", {"com.zentrova.tamberlo"}, none, C::tools, 10),
        row("veldrim", {"com.kelvaroduvrenne.veldrim.menubar"}, none, C::tools, 11),
        row("zentrovahub", {"com.zentrova.hub"}, none, C::tools, 12, none, false, behind),
        row("tarrowindrive", {"com.zentrova.tarrowindrive"}, none, C::sync, 0),
        row("dropbox", {"com.getdropbox.dropbox"}, none, C::sync, 1),
        row("backblaze", {"com.backblaze.bzbmenu"}, none, C::sync, 2),
        row("onedrive", {"com.microsoft.OneDrive"}, none, C::sync, 3),
        row("vantaloo", {"com.kelvaroduvrenne.vantaloo"}, none, C::sync, 4),
        row("quenlow", {"app.zentrova.quenlow"}, none, C::health, 0),
        row("orvelline.metrics", {own}, "orvellinemetrics", C::health, 1),
        row("istat", {istat}, none, C::health, 2),
        row("cleanmymac", {"com.macpaw.CleanMyMac-setapp.Menu", "com.macpaw.CleanMyMac"}, none, C::health, 3),
        row("evernote", {"com.evernote.Evernote"}, none, C::other, 0),
        row("setapp", {"com.setapp.DesktopClient.SetappLauncher"}, none, C::other, 1),
        row("orbstack", {"dev.kdrag0n.MacVirt"}, none, C::other, 2),
        row("scansnap", {"com.fujitsu.pfu.SSMenuBar"}, none, C::other, 3),
        row("brisquel", {"com.zentrova.brisquel.mac"}, none, C::other, 4),
    };
}

// The table and, per bundle, its rules in table order.
struct Catalog {
    std::vector<ClusterRule> rules = makeRules();
    std::unordered_map<std::string, std::vector<const ClusterRule*>> byBundle;
    std::unordered_map<std::string, const ClusterRule*> byId;
    Catalog() {
        for (const auto& r : rules) {
            for (const auto& b : r.bundles) byBundle[b].push_back(&r);
            byId.emplace(r.id, &r);
        }
    }
};

const Catalog& catalog() {
    static const Catalog c;
    return c;
}

} // namespace

const char* rawValue(BarCluster c) { return textsOf(c).raw; }
const char* title(BarCluster c) { return textsOf(c).title; }
const char* shortTitle(BarCluster c) { return textsOf(c).shortTitle; }
const char* question(BarCluster c) { return textsOf(c).question; }
const char* symbol(BarCluster c) { return textsOf(c).symbol; }

std::optional<BarCluster> barCluster(std::string_view raw) {
    for (BarCluster c : allClusters)
        if (raw == textsOf(c).raw) return c;
    return std::nullopt;
}

namespace ClusterCatalog {

const std::vector<ClusterRule>& rules() { return catalog().rules; }

const ClusterRule* rule(std::string_view bundle, std::string_view identifier, std::string_view label) {
    const auto& byBundle = catalog().byBundle;
    const auto it = byBundle.find(std::string(bundle));
    if (it == byBundle.end()) return nullptr;
    std::string candidates[2];
    size_t count = 0;
    for (std::string_view raw : {identifier, label})
        if (std::string n = PlanIndex::norm(std::string(raw)); !n.empty()) candidates[count++] = std::move(n);
    for (const ClusterRule* r : it->second) {
        if (!r->match) return r;
        for (size_t i = 0; i < count; ++i)
            if (candidates[i].find(*r->match) != std::string::npos) return r;
    }
    return nullptr;
}

const ClusterRule* ruleNamed(std::string_view id) {
    const auto& byId = catalog().byId;
    const auto it = byId.find(std::string(id));
    return it == byId.end() ? nullptr : it->second;
}

} // namespace ClusterCatalog

} // namespace orv
