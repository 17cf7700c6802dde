#include "platform/windowserver/ServerCore.hpp"

// The system's permission prompts: the window the system shows for the
// oldest open permission request, one at a time, over every app's windows,
// tied to the asking client and process; a person's click on one of its
// buttons or Return or Escape (never an event an app posted), and the
// requests of an app that ended, dropped.
#include <algorithm>
#include <cmath>

#include "platform/graphics/Text.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"

namespace platform::ws {

using namespace core;

namespace {

// Above the apps' panels and pop-up menus, as the system's alerts are.
constexpr int kPromptLayer = kPopUpMenuWindowLayer + 1;
constexpr double kPromptWidth = 260, kPromptSide = 16, kPromptTop = 20, kIconSide = 64;
constexpr double kButtonHeight = 24, kButtonGap = 8;
constexpr double kTitleSize = 13, kMessageSize = 11, kButtonTextSize = 13;
// Virtual key codes the prompt answers, as an alert does.
constexpr int kReturnKey = 36, kEnterKey = 76, kEscapeKey = 53;

std::string promptTitle(privacy::Service s, const std::string& name) {
    const std::string app = "\u201C" + name + "\u201D";
    switch (s) {
    case privacy::Service::Location: return app + " would like to use your current location.";
    case privacy::Service::Bluetooth: return app + " would like to use Bluetooth.";
    case privacy::Service::Calendars: return app + " would like full access to your Calendar.";
    case privacy::Service::Reminders: return app + " would like full access to your Reminders.";
    case privacy::Service::Contacts: return app + " would like to access your contacts.";
    case privacy::Service::Photos: return app + " would like to access your Photos.";
    case privacy::Service::Microphone: return app + " would like to access the microphone.";
    case privacy::Service::Camera: return app + " would like to access the camera.";
    case privacy::Service::LocalNetwork: return app + " would like to find devices on your local network.";
    default: return app + " would like access to " + privacy::serviceName(s) + ".";
    }
}

std::string allowTitle(privacy::Service s) {
    return s == privacy::Service::Calendars || s == privacy::Service::Reminders ? "Allow Full Access" : "Allow";
}

// The name a prompt gives the asking app: its bundle's, else the name the
// system knows the client by.
std::string promptAppName(const State& s, const privacy::OpenPrompt& p) {
    return p.appName.empty() ? privacyClientName(s, p.client) : p.appName;
}

TextAttributes promptText(double size, FontWeight weight) {
    TextAttributes a;
    a.font = Font::system(size, weight);
    return a;
}

double wrappedHeight(const std::string& text, double size, FontWeight weight, double width) {
    ParagraphStyle centred;
    centred.alignment = TextAlignment::Center;
    return std::ceil(text::size(AttributedString(text, promptText(size, weight)), width, centred).height) + 2;
}

// The prompt for `p` laid out with its window's top-left at `origin`.
PermissionPrompt layoutPrompt(const State& s, const privacy::OpenPrompt& p, Point origin) {
    PermissionPrompt out;
    out.service = privacy::serviceName(p.service);
    out.client = p.client;
    out.appName = promptAppName(s, p);
    out.title = promptTitle(p.service, out.appName);
    out.message = p.reason;
    const double inner = kPromptWidth - 2 * kPromptSide;
    const double left = origin.x + kPromptSide;
    double y = origin.y + kPromptTop;
    out.iconFrame = {origin.x + (kPromptWidth - kIconSide) / 2, y, kIconSide, kIconSide};
    y += kIconSide + 12;
    const double titleHeight = wrappedHeight(out.title, kTitleSize, FontWeight::Bold, inner);
    out.titleFrame = {left, y, inner, titleHeight};
    y += titleHeight;
    if (!out.message.empty()) {
        y += 6;
        const double messageHeight = wrappedHeight(out.message, kMessageSize, FontWeight::Regular, inner);
        out.messageFrame = {left, y, inner, messageHeight};
        y += messageHeight;
    }
    y += 16;
    // Side by side when both titles fit their half, else one above the
    // other with the default button on top, as the system's alerts do.
    const std::string allow = allowTitle(p.service), deny = "Don't Allow";
    const double half = (inner - kButtonGap) / 2;
    const Font buttonFont = Font::system(kButtonTextSize);
    const bool sideBySide = std::max(text::width(allow, buttonFont), text::width(deny, buttonFont)) + 20 <= half;
    if (sideBySide) {
        out.buttons.push_back({deny, {left, y, half, kButtonHeight}, false, false});
        out.buttons.push_back({allow, {left + half + kButtonGap, y, half, kButtonHeight}, true, true});
        y += kButtonHeight;
    } else {
        out.buttons.push_back({allow, {left, y, inner, kButtonHeight}, true, true});
        y += kButtonHeight + kButtonGap;
        out.buttons.push_back({deny, {left, y, inner, kButtonHeight}, false, false});
        y += kButtonHeight;
    }
    y += kPromptSide;
    out.bounds = {origin.x, origin.y, kPromptWidth, y - origin.y};
    return out;
}

bool sameRequest(const Window& w, const privacy::OpenPrompt& p) {
    return w.promptService == privacy::serviceName(p.service) && w.promptClient == p.client;
}

// The open request a prompt window stands for: the one of the service,
// client and process it was shown for (an answered one has none). Another
// app's request with the same headline is not it.
std::optional<privacy::OpenPrompt> requestOf(const Window& w, const std::vector<privacy::OpenPrompt>& open) {
    for (const auto& p : open)
        if (sameRequest(w, p) && w.promptPid == p.pid) return p;
    return std::nullopt;
}

std::optional<PermissionPrompt> viewOf(const State& s, const Window& w, const std::vector<privacy::OpenPrompt>& open) {
    const auto request = requestOf(w, open);
    if (!request) return std::nullopt;
    PermissionPrompt view = layoutPrompt(s, *request, {w.bounds.minX(), w.bounds.minY()});
    view.window = w.id;
    view.pid = request->pid;
    return view;
}

} // namespace

namespace core {

std::optional<SettingsToggle> promptButtonAt(const State& s, const Window& w, Point at) {
    if (w.kind != "prompt") return std::nullopt;
    const auto view = viewOf(s, w, privacy::openPrompts());
    if (!view) return std::nullopt;
    for (const auto& b : view->buttons)
        if (b.frame.contains(at)) return SettingsToggle{view->service, view->client, b.allows, true};
    return std::nullopt;
}

const Window* shownPrompt(const State& s) {
    for (const auto& w : s.windows)
        if (w.kind == "prompt" && w.onScreen) return &w;
    return nullptr;
}

bool isPromptKey(int keyCode) { return keyCode == kReturnKey || keyCode == kEnterKey || keyCode == kEscapeKey; }

std::optional<SettingsToggle> promptKeyAnswer(const State& s, const Window& w, int keyCode) {
    if (!isPromptKey(keyCode)) return std::nullopt;
    const auto view = viewOf(s, w, privacy::openPrompts());
    if (!view) return std::nullopt;
    for (const auto& b : view->buttons)
        if (keyCode == kEscapeKey ? !b.allows : b.isDefault) return SettingsToggle{view->service, view->client, b.allows, true};
    return std::nullopt;
}

void dropPromptsOf(const std::vector<int>& pids) {
    bool dropped = false;
    for (int pid : pids) dropped = privacy::dropPrompts(pid) || dropped;
    if (dropped) WindowServer::shared().showPermissionPrompts();
}

void answerPromptToggle(const SettingsToggle& t) {
    const auto service = privacy::serviceNamed(t.service);
    // The app hears the answer as it hears `simmac grant|revoke`.
    if (service && privacy::answerPrompt(*service, t.client, t.on))
        (void)DistributedNotificationCenter::defaultCenter().post(notices::privacyWire);
}

} // namespace core

std::optional<PermissionPrompt> WindowServer::permissionPrompt(uint32_t number) {
    auto s = impl_->current();
    for (const auto& w : s->windows)
        if (w.id == number && w.kind == "prompt") return viewOf(*s, w, privacy::openPrompts());
    return std::nullopt;
}

void WindowServer::showPermissionPrompts() {
    const auto open = privacy::openPrompts();
    impl_->change([&](State& s, double, Notes&) {
        const auto isPrompt = [](const Window& w) { return w.kind == "prompt"; };
        const size_t shown = size_t(std::count_if(s.windows.begin(), s.windows.end(), isPrompt));
        // The oldest open request keeps its window; a second request waits its
        // turn. When the process that asked ends while another copy of the
        // same app waits on the same request, the window passes to that copy.
        if (shown == 1 && !open.empty()) {
            const auto w = std::find_if(s.windows.begin(), s.windows.end(), isPrompt);
            if (sameRequest(*w, open.front())) {
                if (w->promptPid == open.front().pid) return false;
                w->promptPid = open.front().pid;
                return true;
            }
        }
        if (shown == 0 && open.empty()) return false;
        std::erase_if(s.windows, isPrompt);
        if (open.empty()) return true;
        // Centred on the primary display, a little above its middle.
        const Screens sc = ws::screens(s);
        const DisplayFacts* main = sc.primary();
        const Rect display = main ? main->global : Rect{0, 0, 1512, 982};
        PermissionPrompt view = layoutPrompt(s, open.front(), {0, 0});
        const double x = std::round(display.midX() - view.bounds.width() / 2);
        const double y = std::round(display.minY() + std::max((main ? main->barHeight : 24) + 40,
                                                              (display.height() - view.bounds.height()) / 3));
        Window w;
        w.id = s.nextWindowId++;
        w.pid = kWindowServerPid;
        w.ownerName = kPromptOwner;
        w.layer = kPromptLayer;
        w.bounds = {x, y, view.bounds.width(), view.bounds.height()};
        w.title = view.title;
        w.kind = "prompt";
        w.promptService = view.service;
        w.promptClient = open.front().client;
        w.promptPid = open.front().pid;
        w.order = s.nextOrder++;
        s.windows.push_back(w);
        return true;
    });
}

} // namespace platform::ws
