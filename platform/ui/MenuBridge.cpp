#include "platform/ui/MenuBridge.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/fs/FolderWatch.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::ui::MenuBridge {

namespace {

// How often the menu's process looks for a pick or a dismissal when the
// system gives no notice of them; with one, a look now and then all the same.
constexpr double kPoll = 0.05;
constexpr double kNoticedPoll = 5;

std::string folder() { return fs::join(fs::simmacRoot(), "menus"); }

// Where a menu of `size` shows (global coordinates, top-left origin): its
// top-left corner at the point the app asked for, kept inside the visible
// part of that point's display as the platform keeps menus on screen (so a
// menu asked for over the bar opens just below it). Without a point, under
// the pointer's x below the bar.
Rect menuBounds(const std::optional<Point>& asked, const Size& size) {
    auto& ws = ws::WindowServer::shared();
    const auto screens = ws.screens();
    double primaryTop = 0;
    for (const auto& s : screens)
        if (s.primary) primaryTop = s.frame.maxY();
    if (!asked) {
        const auto bar = ws.bar();
        return Rect(ws.pointer().x, bar.top + bar.height, size.width, size.height);
    }
    Point at = *asked; // window coordinates: bottom-left origin, the menu hangs below
    const ws::ScreenInfo* home = nullptr;
    for (const auto& s : screens)
        if (at.x >= s.frame.minX() && at.x < s.frame.maxX() && (!home || s.primary)) home = &s;
    if (!home && !screens.empty()) home = &screens.front();
    if (home) {
        const Rect v = home->visibleFrame;
        at.x = std::max(v.minX(), std::min(at.x, v.maxX() - size.width));
        at.y = std::min(v.maxY(), std::max(at.y, v.minY() + size.height));
    }
    return Rect(at.x, primaryTop - at.y, size.width, size.height);
}

// The rows `simmac menu` lists: each title with whether it is enabled.
std::string rowsText(Menu& menu) {
    std::ostringstream out;
    for (auto& i : menu.items()) {
        if (i->hidden) continue;
        if (i->isSeparator()) out << "-\t1\t0\n";
        else out << i->title << "\t" << (i->isEnabled() ? 1 : 0) << "\t" << int(i->state) << "\n";
    }
    return out.str();
}

void writeRows(uint32_t window, const std::string& rows) {
    fs::makeDirs(folder(), 0700);
    (void)fs::writeAtomic(entriesPath(window), rows, 0600, fs::Durability::ReplacedOnly);
}

// The menu window's number, handed from the publisher's queue to the
// tracking loop once the window server answered.
struct Numbered {
    std::mutex mu;
    bool answered = false;
    std::optional<uint32_t> number;

    void set(std::optional<uint32_t> n) {
        {
            std::lock_guard lk(mu);
            answered = true;
            number = n;
        }
        MainLoop::wake();
    }
};

MenuTracking::Answer track(Menu& menu) {
    auto& ws = ws::WindowServer::shared();
    const Size size = menu.size();
    const Rect bounds = menuBounds(MenuTracking::trackingLocation(), size);
    auto link = WindowServerWindows::current();
    const uint32_t surface = WindowServerWindows::newSurfaceNumber();
    ws::WindowPublication pub;
    pub.pid = host::pid();
    pub.clientNumber = surface;
    pub.bounds = bounds;
    pub.layer = ws::kPopUpMenuWindowLayer;
    pub.kind = "menu";
    pub.raise = true;
    const std::string rows = rowsText(menu);
    auto numbered = std::make_shared<Numbered>();
    if (!link) {
        // No picture to hand over: the window alone, published here.
        auto window = ws.publishWindow(pub);
        if (!window) return MenuTracking::dismiss();
        writeRows(*window, rows);
        numbered->set(window);
    }
    // A person's click on a row picks it, as on the platform.
    std::optional<std::string> clicked;
    // Drawn in the machine's appearance, again when it changes while the menu is up.
    std::string drawnIn;
    bool published = false;
    auto show = [&] {
        drawnIn = ws.appearance();
        const Appearance look = Application::shared().appearance().value_or(
            drawnIn == "dark" ? Appearance::darkAqua() : Appearance::aqua());
        std::optional<Bitmap> picture;
        {
            Appearance::Scope scope(look);
            picture = menu.renderBitmap(Bitmap::defaultScale);
        }
        // The window, its rows and its picture are written on the publisher's
        // queue: the main thread only draws.
        WindowServerWindows::Published onNumbered;
        if (!published)
            onNumbered = [numbered, rows](std::optional<uint32_t> number) {
                if (number) writeRows(*number, rows);
                numbered->set(number);
            };
        published = true;
        link->publishSurface(
            pub, std::move(picture),
            [&menu, &clicked, bounds](const ws::WindowEventRecord& e) {
                if (e.type != int(EventType::LeftMouseUp)) return;
                auto item = menu.itemAtOffset(e.location.y - bounds.minY());
                if (item && item->isEnabled()) clicked = item->title;
            },
            std::move(onNumbered));
    };
    if (link) show();
    // A pick dropped for the menu and the window server's state (the menu
    // closed by a press elsewhere, the appearance changed) wake the loop.
    fs::makeDirs(folder(), 0700);
    const fs::FolderWatch watch({{folder(), {}}, {fs::dirName(ws.stateFilePath()), {fs::baseName(ws.stateFilePath())}}},
                                [&ws] {
                                    ws.stateFileReplaced();
                                    MainLoop::wake();
                                });
    const double pause = watch.active() ? kNoticedPoll : kPoll;
    MenuTracking::Answer answer = MenuTracking::dismiss();
    std::optional<uint32_t> window;
    for (;;) {
        if (MainLoop::exitRequested()) break; // dismissed: the process is ending
        if (!window) {
            std::lock_guard lk(numbered->mu);
            if (numbered->answered && !numbered->number) break; // the window server refused the menu
            window = numbered->number;
        }
        if (window && !ws.windowExists(*window)) break;
        if (link && ws.appearance() != drawnIn) show();
        if (clicked) {
            answer = MenuTracking::pick(*clicked);
            break;
        }
        if (window)
            if (auto picked = fs::readFile(pickPath(*window))) {
                answer = MenuTracking::pick(*picked);
                break;
            }
        MainLoop::runOnce(Clock::uptime() + pause);
    }
    // The window is closed on the publisher's queue, after its last picture:
    // the main thread does not wait for the state file's lock.
    if (link) link->withdrawSurface(surface);
    if (window) {
        fs::removeFile(entriesPath(*window));
        fs::removeFile(pickPath(*window));
    }
    // A row that only opens a submenu shows the submenu as a menu of its own;
    // what is picked there is picked through the row.
    if (answer.kind == MenuTracking::Answer::Kind::Pick && answer.path.size() == 1)
        for (auto& i : menu.items())
            if (!i->hidden && !i->isSeparator() && i->isEnabled() && i->title == answer.path.front() &&
                i->hasSubmenu() && !i->action) {
                auto sub = i->submenu();
                sub->update();
                if (sub->willOpen) sub->willOpen(*sub);
                MenuTracking::Answer inner = track(*sub);
                if (inner.kind != MenuTracking::Answer::Kind::Pick) return MenuTracking::dismiss();
                inner.path.insert(inner.path.begin(), answer.path.front());
                return inner;
            }
    return answer;
}

} // namespace

std::string entriesPath(uint32_t window) { return fs::join(folder(), std::to_string(window) + ".entries"); }
std::string pickPath(uint32_t window) { return fs::join(folder(), std::to_string(window) + ".pick"); }

void install() { MenuTracking::setResponder(track); }

void uninstall() { MenuTracking::setResponder(nullptr); }

std::optional<std::vector<Entry>> entries(uint32_t window) {
    auto text = fs::readFile(entriesPath(window));
    if (!text) return std::nullopt;
    std::vector<Entry> out;
    std::istringstream in(*text);
    std::string line;
    // "<title>\t<enabled>\t<state>" (an older process wrote no state); the
    // title may hold tabs of its own.
    while (std::getline(in, line)) {
        auto last = line.rfind('\t');
        if (last == std::string::npos) continue;
        auto middle = last == 0 ? std::string::npos : line.rfind('\t', last - 1);
        const std::string enabled = middle == std::string::npos ? "" : line.substr(middle + 1, last - middle - 1);
        if (enabled != "0" && enabled != "1") {
            out.push_back({line.substr(0, last), line.substr(last + 1) == "1", 0});
            continue;
        }
        out.push_back({line.substr(0, middle), enabled == "1", std::clamp(std::atoi(line.c_str() + last + 1), -1, 1)});
    }
    return out;
}

bool pick(uint32_t window, const std::string& title) {
    if (!fs::readFile(entriesPath(window))) return false;
    return bool(fs::writeAtomic(pickPath(window), title, 0600, fs::Durability::ReplacedOnly));
}

namespace {

constexpr int kDeepest = 16; // submenus deeper than this are not shown

std::string shownTitle(const MenuItem& item, int depth) {
    if (depth == 0 && item.title.empty() && item.hasSubmenu()) return item.submenu()->title;
    return item.title;
}

void flatten(Menu& menu, int depth, std::vector<ws::MainMenuEntry>& out) {
    menu.update();
    for (const auto& i : menu.items()) {
        if (i->hidden) continue;
        ws::MainMenuEntry e;
        e.depth = depth;
        if (i->isSeparator()) {
            e.separator = true;
            e.enabled = false;
            out.push_back(std::move(e));
            continue;
        }
        e.title = shownTitle(*i, depth);
        e.enabled = i->isEnabled();
        e.state = int(i->state);
        out.push_back(std::move(e));
        if (i->hasSubmenu() && depth < kDeepest) flatten(*i->submenu(), depth + 1, out);
    }
}

} // namespace

std::vector<ws::MainMenuEntry> mainMenuEntries(Menu& mainMenu) {
    std::vector<ws::MainMenuEntry> out;
    flatten(mainMenu, 0, out);
    return out;
}

Found findInMainMenu(Menu& mainMenu, const std::vector<std::string>& path) {
    if (path.empty()) return {nullptr, "no item was named"};
    Menu* current = &mainMenu;
    current->update();
    for (size_t step = 0; step < path.size(); ++step) {
        const int depth = int(step);
        std::shared_ptr<MenuItem> found;
        for (const auto& i : current->items())
            if (!i->hidden && !i->isSeparator() && shownTitle(*i, depth) == path[step]) {
                found = i;
                break;
            }
        const std::string quoted = "\"" + path[step] + "\"";
        if (!found) return {nullptr, step == 0 ? "the main menu has no menu " + quoted : "no item " + quoted + " in \"" + path[step - 1] + "\""};
        if (!found->isEnabled()) return {nullptr, quoted + " is disabled"};
        const bool last = step + 1 == path.size();
        if (!last) {
            if (!found->hasSubmenu()) return {nullptr, quoted + " has no submenu"};
            current = found->submenu().get();
            current->update();
            continue;
        }
        if (found->hasSubmenu() && !found->action) return {nullptr, quoted + " opens a menu; name an item in it"};
        return {found, {}};
    }
    return {nullptr, "no item was named"};
}

std::string encodeEntries(const std::vector<ws::MainMenuEntry>& entries) {
    std::ostringstream out;
    for (const auto& e : entries)
        out << e.depth << '\t' << (e.separator ? 's' : e.enabled ? 'e' : 'd') << '\t' << e.state << '\t' << e.title
            << '\n';
    return out.str();
}

std::vector<ws::MainMenuEntry> decodeEntries(const std::string& text) {
    std::vector<ws::MainMenuEntry> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string depth, kind, state;
        if (!std::getline(row, depth, '\t') || !std::getline(row, kind, '\t') || !std::getline(row, state, '\t'))
            continue;
        ws::MainMenuEntry e;
        e.depth = std::clamp(std::atoi(depth.c_str()), 0, kDeepest);
        e.separator = kind == "s";
        e.enabled = kind == "e";
        e.state = std::clamp(std::atoi(state.c_str()), -1, 1);
        std::getline(row, e.title);
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace platform::ui::MenuBridge
