#include "platform/windowserver/ServerCore.hpp"

// System Settings' privacy lists: what its window shows, a person's click on
// a row's switch, and apps dropped into the list.
#include <algorithm>
#include <filesystem>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"

namespace platform::ws {

using namespace core;

namespace {

constexpr const char* kPrivacyPrefix = "Privacy & Security: ";
constexpr double kTitleBar = 28, kListTop = 92, kRowHeight = 44, kSide = 20;
constexpr double kSwitchWidth = 38, kSwitchHeight = 22;

bool isSettingsWindow(const State& s, const Window& w) {
    const RunningApp* app = s.app(w.pid);
    return app && app->spec.bundleId && *app->spec.bundleId == kSettingsBundle && w.layer == 0 && !w.clientNumber &&
           w.kind == "app";
}

// The name a privacy list shows for a client: the app's name, else its
// executable's file name.
std::string clientName(const State& s, const std::string& client) {
    if (client.find('/') != std::string::npos) return client.substr(client.rfind('/') + 1);
    for (const auto& a : s.running)
        if (a.spec.bundleId && *a.spec.bundleId == client && !a.spec.name.empty()) return a.spec.name;
    for (const auto& a : s.installed)
        if (a.bundleId && *a.bundleId == client && !a.name.empty()) return a.name;
    // A copy installed where a person puts apps names itself.
    for (const std::string& folder : {fs::join(fs::home(), "Applications"), fs::systemPath("/Applications")}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string path = entry.path().string();
            if (entry.path().extension() != ".app" || host::infoStringOf(path, "CFBundleIdentifier") != client) continue;
            for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
                if (auto name = host::infoStringOf(path, key); name && !name->empty()) return *name;
            return entry.path().stem().string();
        }
    }
    return client;
}

SettingsPane paneOf(const State& s, const Window& w) {
    SettingsPane pane;
    pane.window = w.id;
    pane.bounds = w.bounds;
    pane.title = w.title;
    if (w.title.rfind(kPrivacyPrefix, 0) != 0) return pane;
    const std::string listTitle = w.title.substr(std::string(kPrivacyPrefix).size());
    for (const auto& p : privacyPanes())
        if (listTitle == p.title) pane.service = p.service;
    if (!pane.service) return pane;
    const auto service = privacy::serviceNamed(*pane.service);
    if (!service) return pane;
    double y = w.bounds.minY() + kListTop;
    for (const auto& r : privacy::records()) {
        if (r.service != *service) continue;
        // Rows the window has no room for are not drawn (no scrolling here).
        if (y + kRowHeight > w.bounds.maxY() - kSide) break;
        SettingsRow row;
        row.client = r.client;
        row.name = clientName(s, r.client);
        row.on = r.allowed;
        row.switchFrame = {w.bounds.maxX() - kSide - 12 - kSwitchWidth, y + (kRowHeight - kSwitchHeight) / 2,
                           kSwitchWidth, kSwitchHeight};
        pane.rows.push_back(row);
        y += kRowHeight;
    }
    return pane;
}

// The frontmost window at a global point below the bar's levels.
const Window* topWindowAt(const State& s, Point at) {
    const Window* best = nullptr;
    for (const auto& w : s.windows)
        if (w.onScreen && !w.ignoresMouse && w.layer >= 0 && w.layer < kStatusWindowLayer && w.bounds.contains(at) &&
            (!best || w.layer > best->layer || (w.layer == best->layer && w.order > best->order)))
            best = &w;
    return best;
}

void announce() {
    (void)DistributedNotificationCenter::defaultCenter().post(notices::privacyWire);
}

} // namespace

namespace core {

std::optional<SettingsToggle> settingsSwitchAt(const State& s, Point at) {
    const Window* w = topWindowAt(s, at);
    if (!w || !isSettingsWindow(s, *w)) return std::nullopt;
    const SettingsPane pane = paneOf(s, *w);
    for (const auto& row : pane.rows)
        if (row.switchFrame.contains(at)) return SettingsToggle{*pane.service, row.client, !row.on};
    return std::nullopt;
}

std::string privacyClientName(const State& s, const std::string& client) { return clientName(s, client); }

void applySettingsToggle(const SettingsToggle& t) {
    if (t.prompt) return answerPromptToggle(t);
    const auto service = privacy::serviceNamed(t.service);
    if (!service) return;
    // As `simmac grant|revoke`: the record keeps the copy it belongs to.
    if (t.on ? privacy::grant(*service, t.client) : privacy::revoke(*service, t.client)) announce();
}

} // namespace core

std::optional<SettingsPane> WindowServer::settingsPane(uint32_t number) {
    auto s = impl_->current();
    for (const auto& w : s->windows)
        if (w.id == number && isSettingsWindow(*s, w)) return paneOf(*s, w);
    return std::nullopt;
}

Outcome WindowServer::setSystemWindowFrame(uint32_t number, Rect bounds) {
    if (!(bounds.width() > 0 && bounds.height() > 0)) return Outcome::failure("a window needs a width and a height");
    std::string error = "no window " + std::to_string(number);
    const bool ok = impl_->change([&](State& s, double, Notes&) {
        for (auto& w : s.windows) {
            if (w.id != number) continue;
            if (w.clientNumber) {
                error = "window " + std::to_string(number) + " belongs to a running program, which places it itself";
                return false;
            }
            w.bounds = bounds;
            return true;
        }
        return false;
    });
    return ok ? Outcome::success() : Outcome::failure(error);
}

std::vector<std::string> WindowServer::dropFiles(Point global, const std::vector<std::string>& paths) {
    std::optional<std::string> serviceName;
    {
        auto s = impl_->current();
        const Window* w = topWindowAt(*s, global);
        if (w && isSettingsWindow(*s, *w)) serviceName = paneOf(*s, *w).service;
    }
    std::vector<std::string> added;
    if (!serviceName) return added;
    const auto service = privacy::serviceNamed(*serviceName);
    if (!service) return added;
    for (std::string path : paths) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path.size() < 5 || path.compare(path.size() - 4, 4, ".app") != 0) continue;
        const auto id = host::infoStringOf(path, "CFBundleIdentifier");
        const auto requirement = privacy::requirementOf(path);
        if (!id || id->empty() || !requirement) continue;
        if (privacy::grant(*service, *id, false, requirement)) added.push_back(path);
    }
    if (!added.empty()) {
        announce();
        showPermissionPrompts(); // a prompt for a switched-on row is answered
    }
    return added;
}

} // namespace platform::ws
