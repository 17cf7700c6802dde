#include "platform/ui/WindowServerWindows.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/PopUpButton.hpp"
#include "platform/ui/RecordedFrame.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/MenuBridge.hpp"
#include "platform/ui/MenuEntrySource.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/TextLinkSource.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

namespace {

ws::WindowServer& windowServer() { return ws::WindowServer::shared(); }

// The screens are the simulated Mac's displays, as `simmac show` lists them:
// the primary first, a mirror not on its own.
class WindowServerScreens : public ScreenProvider {
public:
    std::vector<ScreenDescription> screens() const override {
        std::vector<ScreenDescription> out;
        for (const ws::ScreenInfo& i : windowServer().screens()) {
            if (i.mirrorOf) continue;
            ScreenDescription d;
            d.displayId = i.id;
            d.hasScreenNumber = i.screenNumber.has_value();
            d.uuid = i.uuid.value_or("");
            d.name = i.name;
            d.builtIn = i.builtIn;
            d.frame = i.frame;
            d.visibleFrame = i.visibleFrame;
            d.backingScale = i.scale;
            d.auxiliaryTopLeftArea = i.auxiliaryTopLeft;
            d.auxiliaryTopRightArea = i.auxiliaryTopRight;
            out.insert(i.primary ? out.begin() : out.end(), std::move(d));
        }
        return out;
    }
};

// The screen list in use before the link came, given back when it goes.
std::shared_ptr<ScreenProvider>& screensBefore() {
    static std::shared_ptr<ScreenProvider> provider;
    return provider;
}

std::shared_ptr<WindowServerWindows>& installed() {
    static std::shared_ptr<WindowServerWindows> link;
    return link;
}

// Surfaces are numbered apart from windows, which count up from 1.
std::atomic<uint32_t> gNextSurface{0x40000000u};

void logFailure(const std::string& what, const std::string& error);

// The person's look or pick, answered to the asker alone: the rows as they
// show now; for a pick, whether it can be chosen. The chosen item runs after
// the answer, as a menu's item runs after the menu has closed.
void answerMainMenu(const Notification& request) {
    if (request.intValue("pid").value_or(0) != host::pid()) return;
    auto& app = Application::shared();
    UserInfo info;
    std::shared_ptr<MenuItem> chosen;
    if (auto menu = app.mainMenu(); !menu) {
        info["error"] = std::string("the app has no main menu");
    } else if (auto path = request.stringValue("pick")) {
        std::vector<std::string> titles;
        std::istringstream in(*path);
        for (std::string t; std::getline(in, t, '\x1f');) titles.push_back(t);
        auto found = MenuBridge::findInMainMenu(*menu, titles);
        if (found.item) chosen = found.item;
        else info["error"] = found.reason;
    } else {
        info["entries"] = MenuBridge::encodeEntries(MenuBridge::mainMenuEntries(*menu));
    }
    (void)DistributedNotificationCenter::defaultCenter().postReply(request, notices::mainMenuReplyWire,
                                                                   request.objectString(), std::move(info));
    if (chosen)
        MainLoop::post([chosen] {
            if (chosen->perform()) Application::shared().mainMenuChanged();
        });
}

void logFailure(const std::string& what, const std::string& error) {
    host::systemLog("windows: the window server refused to " + what + ": " + error);
}

// Where a window's controls are published, beside its picture.
std::string controlsPath(uint32_t number) {
    return fs::join(fs::simmacRoot(), "art/window-" + std::to_string(number) + ".controls");
}

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// The first text of a view's subtree (a table row's title).
std::string firstText(const View& v) {
    for (const auto& sub : v.subviews()) {
        if (auto* t = dynamic_cast<const TextField*>(sub.get()); t && !t->text().empty()) return t->text();
        if (auto text = firstText(*sub); !text.empty()) return text;
    }
    return {};
}

// The first view of a subtree that draws a menu of its own.
MenuEntrySource* menuSourceIn(View& v) {
    if (v.isHiddenOrHasHiddenAncestor()) return nullptr;
    if (auto* s = dynamic_cast<MenuEntrySource*>(&v)) return s;
    for (const auto& sub : v.subviews())
        if (auto* s = menuSourceIn(*sub)) return s;
    return nullptr;
}

// The controls and texts of a window as a screen reader reads them, one line
// each: kind, name, value, enabled, scrolled out, centre (global), for a
// control in a scroll view that view's centre and the scroll that brings the
// control into view, and whether it has the keyboard (a key window's first
// responder).
void describe(const View& v, const ScrollView* scroll, double top, std::string& out) {
    if (v.isHiddenOrHasHiddenAncestor()) return;
    std::string kind, name = v.accessibilityLabel(), value;
    bool enabled = true;
    if (auto* c = dynamic_cast<const Control*>(&v)) enabled = c->isEnabled();
    if (auto* row = dynamic_cast<const TableRowView*>(&v)) {
        kind = "row";
        if (name.empty()) name = firstText(v);
        value = row->isSelected() ? "selected" : "";
    } else if (auto* sw = dynamic_cast<const Switch*>(&v)) {
        kind = "switch";
        value = sw->isOn() ? "on" : "off";
    } else if (auto* pop = dynamic_cast<const PopUpButton*>(&v)) {
        kind = pop->pullsDown() ? "menu button" : "pop-up";
        value = pop->titleOfSelectedItem();
    } else if (auto* b = dynamic_cast<const Button*>(&v)) {
        kind = "button";
        if (name.empty()) name = b->title();
        // One of a set (a radio button): which is chosen.
        if (b->accessibilityRole() == "AXRadioButton" && b->state() == ControlState::On) value = "selected";
    } else if (v.accessibilityRole() == "AXButton" && !dynamic_cast<const Control*>(&v)) {
        // A button drawn by a view of its own (a board's tile).
        kind = "button";
    } else if (v.accessibilityRole() == "AXMenuButton") {
        // A button that opens a menu drawn by a view of its own (the app's kit).
        kind = "menu button";
    } else if (v.accessibilityRole() == "AXPopUpButton") {
        // A pop-up drawn by a view of its own (the app's kit).
        kind = "pop-up";
        value = v.accessibilityValue();
    } else if (auto* area = dynamic_cast<const TextView*>(&v)) {
        kind = "field";
        value = area->text();
    } else if (auto* t = dynamic_cast<const TextField*>(&v)) {
        if (t->isEditable()) {
            kind = "field";
            if (name.empty()) name = t->placeholder();
            value = t->text();
        } else if (!t->text().empty()) {
            kind = "text";
            if (name.empty()) name = t->text();
        }
    } else if (v.accessibilityRole() == "AXRadioGroup" && !dynamic_cast<const Control*>(&v)) {
        // A choice drawn by views of their own (the app's pickers): the
        // group with its selected choice, then each choice.
        kind = "radio group";
        value = v.accessibilityValue();
    } else if (v.accessibilityRole() == "AXRadioButton") {
        kind = "radio";
        value = v.accessibilityValue() == "1" ? "selected" : "";
    } else if (v.accessibilityRole() == "AXStaticText" && !v.isAccessibilityHidden()) {
        // A text drawn by a view of its own (the wizard's pages).
        kind = "text";
        if (name.empty()) name = v.accessibilityValue();
    }
    if (auto* menu = dynamic_cast<const MenuEntrySource*>(&v)) {
        // A menu drawn by the view: its rows, listed by `simmac menu`.
        const Window* w = v.window();
        const Rect inWindow = v.convertRectToWindow(v.bounds());
        const Point screen = w ? w->convertPointToScreen({inWindow.midX(), inWindow.midY()}) : Point{};
        char geometry[160];
        std::snprintf(geometry, sizeof geometry, "%.1f\t%.1f\t0.0\t0.0\t0.0", screen.x, top - screen.y);
        for (const auto& row : menu->menuRows())
            out += std::string("menu item\t") + oneLine(row.title) + "\t" + std::to_string(row.state) + "\t" +
                   (row.enabled ? "1" : "0") + "\t0\t" + geometry + "\n";
    }
    // One published line: the control's kind, name and value at a rectangle
    // of the view (the whole view, or a link's run).
    auto publish = [&](const std::string& kind, const std::string& name, const std::string& value, const Rect& rect) {
        const Window* w = v.window();
        const Rect inWindow = v.convertRectToWindow(rect);
        const Point centre{inWindow.midX(), inWindow.midY()};
        bool out_ = false;
        Point scrollCentre{0, 0};
        double dy = 0;
        if (scroll && w) {
            const Rect clip = scroll->convertRectToWindow(scroll->clipRect());
            out_ = centre.y < clip.minY() || centre.y > clip.maxY();
            scrollCentre = {clip.midX(), clip.midY()};
            dy = out_ ? centre.y - clip.midY() : 0;
        }
        auto global = [&](Point p) {
            const Point screen = w ? w->convertPointToScreen(p) : p;
            return Point{screen.x, top - screen.y};
        };
        const Point gc = global(centre), gs = global(scrollCentre);
        char geometry[160];
        std::snprintf(geometry, sizeof geometry, "%.1f\t%.1f\t%.1f\t%.1f\t%.1f", gc.x, gc.y, gs.x, gs.y, dy);
        const bool keyboard = w && w->isKey() && v.isFirstResponder();
        out += kind + "\t" + oneLine(name) + "\t" + oneLine(value) + "\t" + (enabled ? "1" : "0") + "\t" +
               (out_ ? "1" : "0") + "\t" + geometry + "\t" + (keyboard ? "1" : "0") + "\n";
    };
    if (!kind.empty() && !name.empty()) publish(kind, name, value, v.bounds());
    if (auto* links = dynamic_cast<const TextLinkSource*>(&v))
        for (const auto& link : links->textLinks())
            if (!link.title.empty()) publish("link", link.title, link.url, link.frame);
    const auto* inner = dynamic_cast<const ScrollView*>(&v);
    for (const auto& sub : v.subviews()) describe(*sub, inner ? inner : scroll, top, out);
}

} // namespace

// What the background queue and the main thread share.
struct WindowServerWindows::Shared {
    SerialQueue queue{"com.zentrova.simmac.windows", QoS::UserInitiated};
    mutable std::mutex mu;
    std::map<uint32_t, Entry> entries; // by this process's number
    uint64_t sent = 0;
    // Each window's newest picture not yet made into pixels. A busy queue
    // makes only the newest, and holds one picture a window, not one a send.
    struct Waiting {
        uint64_t serial = 0;
        std::optional<Bitmap> picture;
    };
    std::map<uint32_t, Waiting> waiting;
    uint64_t serials = 0;
    // The app is ending: it leaves the window server with its windows, so
    // what the queue still holds is not published, and a refusal met on the
    // way (the app already gone) is no fault to report.
    std::atomic<bool> ending{false};
};

WindowServerWindows::WindowServerWindows() : shared_(std::make_shared<Shared>()) {}

WindowServerWindows::~WindowServerWindows() {
    if (appearanceToken_) NotificationCenter::defaultCenter().removeObserver(appearanceToken_);
    if (screensToken_) NotificationCenter::defaultCenter().removeObserver(screensToken_);
    if (activationToken_) NotificationCenter::workspace().removeObserver(activationToken_);
    if (reopenToken_) DistributedNotificationCenter::defaultCenter().removeObserver(reopenToken_);
    if (quitToken_) DistributedNotificationCenter::defaultCenter().removeObserver(quitToken_);
    if (mainMenuToken_) DistributedNotificationCenter::defaultCenter().removeObserver(mainMenuToken_);
    if (windowMenuToken_) DistributedNotificationCenter::defaultCenter().removeObserver(windowMenuToken_);
    if (controlsToken_) DistributedNotificationCenter::defaultCenter().removeObserver(controlsToken_);
}

std::shared_ptr<WindowServerWindows> WindowServerWindows::install() {
    assertMain("WindowServerWindows::install");
    auto link = std::make_shared<WindowServerWindows>();
    std::weak_ptr<WindowServerWindows> weak = link;
    windowServer().setWindowEventHandler([weak](const ws::WindowEventRecord& e) {
        if (auto self = weak.lock()) self->deliver(e);
    });
    // Every window draws again in the machine's new appearance.
    link->appearanceToken_ = NotificationCenter::defaultCenter().addObserver(
        notices::appearanceDidChange, Delivery::MainQueue, [weak](const Notification&) {
            auto self = weak.lock();
            if (!self) return;
            for (auto& w : Application::shared().windows()) self->dirty_.insert(w->windowNumber());
            self->schedule();
        });
    // A display change moves every window's global frame: publish them again.
    link->screensToken_ = NotificationCenter::defaultCenter().addObserver(
        notices::screenParametersDidChange, Delivery::MainQueue, [weak](const Notification&) {
            auto self = weak.lock();
            if (!self) return;
            self->primaryTop_.reset();
            for (auto& w : Application::shared().windows()) self->dirty_.insert(w->windowNumber());
            self->schedule();
        });
    // Another app came to the front: this one is no longer active. This one
    // made the front app by the system (a Dock click, Command-Tab): active.
    link->activationToken_ = NotificationCenter::workspace().addObserver(
        notices::didActivateApplication, Delivery::MainQueue, [](const Notification& n) {
            const auto pid = n.intValue("pid");
            if (!pid) return;
            if (*pid != host::pid()) Application::shared().deactivate();
            else Application::shared().activatedBySystem();
        });
    // A reopen from the system reaches this process on its main thread.
    link->reopenToken_ = DistributedNotificationCenter::defaultCenter().addObserver(
        notices::reopenWire, [](const Notification& n) {
            if (n.intValue("pid").value_or(0) == host::pid()) Application::shared().reopen();
        });
    // The system asks this app to quit (`simmac quit`, an installer): the
    // delegate may still refuse, as it may on a Mac.
    link->quitToken_ = DistributedNotificationCenter::defaultCenter().addObserver(
        notices::quitWire, [](const Notification& n) {
            if (n.intValue("pid").value_or(0) == host::pid()) (void)Application::shared().terminate();
        });
    // A person looks into the main menu or picks in it (`simmac mainmenu`).
    link->mainMenuToken_ = DistributedNotificationCenter::defaultCenter().addObserver(
        notices::mainMenuWire, [](const Notification& n) { answerMainMenu(n); });
    // A person picks in a menu one of this app's windows draws (`simmac menu pick`).
    link->windowMenuToken_ = DistributedNotificationCenter::defaultCenter().addObserver(
        notices::windowMenuWire, [](const Notification& n) {
            if (n.intValue("pid").value_or(0) != host::pid()) return;
            // The asker learns whether a row took the pick, not only that it was sent.
            auto answer = [&n](bool taken, const std::string& error) {
                UserInfo info{{"taken", int64_t(taken ? 1 : 0)}};
                if (!taken) info["error"] = error;
                (void)DistributedNotificationCenter::defaultCenter().postReply(n, notices::windowMenuReplyWire,
                                                                               n.objectString(), std::move(info));
            };
            auto w = Window::withNumber(int(n.intValue("client").value_or(0)));
            MenuEntrySource* source = nullptr;
            if (w && w->isVisible() && w->contentView()) source = menuSourceIn(*w->contentView());
            if (!source) return answer(false, "the menu closed before the pick reached it");
            if (n.intValue("dismiss").value_or(0)) {
                source->dismissMenu();
                return answer(true, "");
            }
            const std::string title = n.stringValue("title").value_or("");
            if (!source->pickMenuRow(title)) return answer(false, "the open menu did not take \"" + title + "\"");
            answer(true, "");
        });
    // A press by name wants the controls as they are now (`simmac press`):
    // after the turn that handles the input before it, publish what changed,
    // and answer once the publishing queue has written it.
    link->controlsToken_ = DistributedNotificationCenter::defaultCenter().addObserver(
        notices::controlsWire, [weak](const Notification& n) {
            if (n.intValue("pid").value_or(0) != host::pid()) return;
            MainLoop::post([weak, n] {
                auto self = weak.lock();
                if (!self) return;
                if (self->posted_ || !self->dirty_.empty()) self->publishDirty();
                self->shared_->queue.async([n] {
                    (void)DistributedNotificationCenter::defaultCenter().postReply(n, notices::controlsReplyWire,
                                                                                   n.objectString(), {});
                });
            });
        });
    windowServer().startNotices();
    if (!installed()) {
        screensBefore() = Screen::provider();
        Screen::setProvider(std::make_shared<WindowServerScreens>());
    }
    // A person opened the app: the system makes it the front app once it has joined.
    if (Application::launchedToFront()) (void)windowServer().activate(host::pid());
    installed() = link;
    Application::shared().setWindowServerLink(link);
    for (auto& w : Application::shared().windows()) link->dirty_.insert(w->windowNumber());
    link->schedule();
    Application::shared().mainMenuChanged();
    return link;
}

void WindowServerWindows::uninstall() {
    auto link = installed();
    if (!link) return;
    windowServer().setWindowEventHandler(nullptr);
    Application::shared().setWindowServerLink(nullptr);
    std::vector<uint32_t> numbers;
    {
        std::lock_guard lk(link->shared_->mu);
        for (auto& [n, e] : link->shared_->entries) numbers.push_back(n);
    }
    for (uint32_t n : numbers) link->withdraw(n);
    link->flush();
    installed().reset();
    if (auto before = std::exchange(screensBefore(), nullptr)) Screen::setProvider(before);
}

std::shared_ptr<WindowServerWindows> WindowServerWindows::current() { return installed(); }

namespace {

double readPrimaryTop() {
    for (auto& s : windowServer().screens())
        if (s.primary) return s.frame.maxY();
    return 0;
}

Rect globalIn(const Rect& r, double top) { return Rect(r.minX(), top - r.maxY(), r.width(), r.height()); }

} // namespace

Rect WindowServerWindows::globalRect(const Rect& r) { return globalIn(r, readPrimaryTop()); }

Point WindowServerWindows::screenPoint(Point global) { return {global.x, readPrimaryTop() - global.y}; }

double WindowServerWindows::primaryTop() {
    if (!primaryTop_) primaryTop_ = readPrimaryTop();
    return *primaryTop_;
}

void WindowServerWindows::windowChanged(const Window& window) {
    dirty_.insert(window.windowNumber());
    schedule();
}

void WindowServerWindows::windowNeedsDisplay(const Window& window) {
    if (!window.isVisible()) return;
    dirty_.insert(window.windowNumber());
    schedule();
}

void WindowServerWindows::windowClosed(int windowNumber) {
    dirty_.erase(windowNumber);
    withdraw(uint32_t(windowNumber));
}

void WindowServerWindows::schedule() {
    if (posted_) return;
    posted_ = true;
    std::weak_ptr<WindowServerWindows> weak = weak_from_this();
    MainLoop::post([weak] {
        if (auto self = weak.lock()) self->publishDirty();
    });
}

void WindowServerWindows::publishDirty() {
    posted_ = false;
    auto& app = Application::shared();
    // The app's order, front first: when it changed, every visible window
    // is raised again from the back so the window server keeps that order.
    // A window that only came or went changes no other window's place: a
    // background app's raise would put the front app's windows over them.
    std::vector<int> order;
    for (auto& w : app.orderedWindows()) order.push_back(w->windowNumber());
    auto commonOrder = [](const std::vector<int>& of, const std::vector<int>& other) {
        std::vector<int> out;
        for (int n : of)
            if (std::find(other.begin(), other.end(), n) != other.end()) out.push_back(n);
        return out;
    };
    bool reordered = commonOrder(order, lastOrder_) != commonOrder(lastOrder_, order);
    // A new window behind one already shown takes its place only by the raise.
    bool behindShown = false;
    for (int n : order) {
        const bool shownBefore = std::find(lastOrder_.begin(), lastOrder_.end(), n) != lastOrder_.end();
        if (shownBefore) behindShown = true;
        else if (behindShown) reordered = true;
    }
    if (order != lastOrder_ && !reordered) lastOrder_ = order;
    if (reordered) {
        for (int n : order) dirty_.insert(n);
        lastOrder_ = order;
    }
    auto dirty = std::move(dirty_);
    dirty_.clear();
    std::vector<Window*> shown;
    for (int n : dirty) {
        Window* w = app.findRegistered(n);
        // Status-item windows are on the bar already, drawn from the items'
        // pictures; other windows at their level (panels, toasts) are not.
        if (w && w->level() == level::status && dynamic_cast<const StatusBarButton*>(w->contentView().get())) continue;
        if (!w || !w->isVisible() || w->isMiniaturized()) {
            withdraw(uint32_t(n));
            continue;
        }
        shown.push_back(w);
    }
    // Back to front, so raised windows end up in the app's order.
    auto depth = [&](Window* w) {
        auto it = std::find(order.begin(), order.end(), w->windowNumber());
        return it == order.end() ? order.size() : size_t(it - order.begin());
    };
    std::stable_sort(shown.begin(), shown.end(), [&](Window* a, Window* b) { return depth(a) > depth(b); });
    for (Window* w : shown) {
        ws::WindowPublication p;
        p.pid = host::pid();
        p.clientNumber = uint32_t(w->windowNumber());
        p.bounds = globalIn(w->frame(), primaryTop());
        p.layer = w->level();
        p.alpha = w->alphaValue();
        p.ignoresMouse = w->ignoresMouseEvents();
        p.title = w->title();
        p.raise = reordered;
        // The picture's view tree is walked here, on the main thread, and
        // only recorded: its pixels are made on the queue that encodes them.
        const uint32_t client = p.clientNumber;
        send(std::move(p), recordedFrame(*w, Bitmap::defaultScale));
        std::string controls;
        if (w->contentView()) describe(*w->contentView(), nullptr, primaryTop(), controls);
        publishControls(client, std::move(controls));
    }
}

void WindowServerWindows::send(ws::WindowPublication p, std::optional<Bitmap> picture, Published published) {
    auto shared = shared_;
    uint64_t serial = 0; // of this send's picture; 0 for none
    if (picture) {
        std::lock_guard lk(shared->mu);
        serial = ++shared->serials;
        shared->waiting[p.clientNumber] = {serial, std::move(picture)};
    }
    shared->queue.async([shared, p = std::move(p), serial, published = std::move(published)] {
        if (shared->ending) {
            if (published) published(std::nullopt);
            return;
        }
        std::string error;
        auto number = windowServer().publishWindow(p, &error);
        if (published) published(number);
        if (!number) {
            if (!shared->ending) logFailure("show window " + std::to_string(p.clientNumber), error);
            return;
        }
        size_t last = 0;
        std::optional<Bitmap> picture;
        {
            std::lock_guard lk(shared->mu);
            auto& e = shared->entries[p.clientNumber];
            if (e.number != number) e.pictureHash = 0;
            e.number = number;
            last = e.pictureHash;
            // A later send of this window brings a newer picture: this one is passed over.
            auto w = shared->waiting.find(p.clientNumber);
            if (serial && w != shared->waiting.end() && w->second.serial == serial) {
                picture = std::move(w->second.picture);
                shared->waiting.erase(w);
            }
        }
        if (!picture) return;
        auto png = picture->pngData();
        if (!png) return;
        const size_t hash = std::hash<std::string>{}(*png) | 1;
        if (hash == last) return;
        auto out = windowServer().setWindowPicture(*number, *png);
        if (!out) {
            if (!shared->ending) logFailure("take the picture of window " + std::to_string(p.clientNumber), out.error);
            return;
        }
        std::lock_guard lk(shared->mu);
        shared->entries[p.clientNumber].pictureHash = hash;
        ++shared->sent;
    });
}

void WindowServerWindows::publishControls(uint32_t clientNumber, std::string text) {
    auto shared = shared_;
    shared->queue.async([shared, clientNumber, text = std::move(text)] {
        if (shared->ending) return;
        std::optional<uint32_t> number;
        {
            std::lock_guard lk(shared->mu);
            auto it = shared->entries.find(clientNumber);
            if (it == shared->entries.end() || !it->second.number) return;
            if (it->second.controls == text) return;
            number = it->second.number;
            it->second.controls = text;
        }
        (void)fs::writeAtomic(controlsPath(*number), text, 0600, fs::Durability::ReplacedOnly);
    });
}

void WindowServerWindows::withdraw(uint32_t clientNumber) {
    auto shared = shared_;
    {
        // Now, not on the queue: a send after this one keeps its picture.
        std::lock_guard lk(shared->mu);
        shared->waiting.erase(clientNumber);
    }
    shared->queue.async([shared, clientNumber] {
        std::optional<uint32_t> number;
        {
            std::lock_guard lk(shared->mu);
            auto it = shared->entries.find(clientNumber);
            if (it == shared->entries.end()) return;
            number = it->second.number;
            shared->entries.erase(it);
        }
        if (number) windowServer().closeWindow(*number);
        if (number) fs::removeFile(controlsPath(*number));
    });
}

void WindowServerWindows::flush() {
    if (posted_ || !dirty_.empty()) publishDirty();
    shared_->queue.sync([] {});
}

std::optional<uint32_t> WindowServerWindows::serverNumber(int windowNumber) const {
    std::lock_guard lk(shared_->mu);
    auto it = shared_->entries.find(uint32_t(windowNumber));
    if (it == shared_->entries.end()) return std::nullopt;
    return it->second.number;
}

uint64_t WindowServerWindows::picturesSent() const {
    std::lock_guard lk(shared_->mu);
    return shared_->sent;
}

uint32_t WindowServerWindows::newSurfaceNumber() { return gNextSurface++; }

void WindowServerWindows::publishSurface(const ws::WindowPublication& publication, std::optional<Bitmap> picture,
                                         SurfaceInput input, Published published) {
    if (input) surfaces_[publication.clientNumber] = std::move(input);
    send(publication, std::move(picture), std::move(published));
}

void WindowServerWindows::withdrawSurface(uint32_t clientNumber) {
    surfaces_.erase(clientNumber);
    withdraw(clientNumber);
}

void WindowServerWindows::willTerminate() { shared_->ending = true; }

void WindowServerWindows::policyChanged(ActivationPolicy policy) {
    if (auto out = windowServer().setPolicy(host::pid(), ws::Policy(int(policy))); !out)
        logFailure("change the activation policy", out.error);
}

void WindowServerWindows::mainMenuChanged(const std::shared_ptr<Menu>& menu) {
    auto entries = menu ? MenuBridge::mainMenuEntries(*menu) : std::vector<ws::MainMenuEntry>{};
    shared_->queue.async([entries = std::move(entries)]() mutable {
        if (auto out = windowServer().setMainMenu(host::pid(), std::move(entries)); !out)
            logFailure("publish the main menu", out.error);
    });
}

void WindowServerWindows::becameActive() {
    // On the main thread, as the app's own call: the window server's notices
    // of it are delivered here, so this may not wait on the publishing queue.
    (void)windowServer().activate(host::pid());
}

namespace {

// The characters a key of the US layout types, for the keys people press in
// panels; others type nothing.
std::string charactersOfKey(int code) {
    switch (code) {
    case 36: return "\r";
    case 48: return "\t";
    case 49: return " ";
    case 51: return "\x7f";
    case 53: return "\x1b";
    case 123: return "\xef\x9c\x82"; // the arrow keys' function characters
    case 124: return "\xef\x9c\x83";
    case 125: return "\xef\x9c\x81";
    case 126: return "\xef\x9c\x80";
    default: break;
    }
    static constexpr std::string_view ansi = "asdfhgzxcv?bqweryt123465=97-80]ou[ip?lj'k;\\,/nm.";
    if (code >= 0 && size_t(code) < ansi.size() && ansi[size_t(code)] != '?') return std::string(1, ansi[size_t(code)]);
    return {};
}

bool activatesOnPress(const Window& window) {
    if (!(window.styleMask() & style::titled)) return false;
    auto* panel = dynamic_cast<const Panel*>(&window);
    return !(panel && panel->isNonactivating());
}

} // namespace

bool WindowServerWindows::deliver(const ws::WindowEventRecord& e) {
    if (e.type == int(EventType::KeyDown) || e.type == int(EventType::KeyUp)) {
        auto window = Window::withNumber(int(e.clientNumber));
        auto key = Application::shared().keyWindow();
        if (!key || !key->isVisible()) key = window;
        if (key && !key->isVisible()) key = nullptr;
        // Without a window only the main menu's key equivalents take it.
        if (!key && !(e.flags & (modifier::command | modifier::control))) return false;
        Event ev = Event::key(EventType(e.type), e.keyCode,
                              e.characters.empty() ? charactersOfKey(e.keyCode) : e.characters, key);
        ev.modifierFlags = e.flags;
        ev.isARepeat = e.autorepeat;
        Application::shared().sendEvent(ev);
        return true;
    }
    if (auto s = surfaces_.find(e.clientNumber); s != surfaces_.end()) {
        auto input = s->second;
        input(e);
        return true;
    }
    auto window = Window::withNumber(int(e.clientNumber));
    if (!window || !window->isVisible()) return false;
    const Point screen{e.location.x, primaryTop() - e.location.y};
    const Point at = window->convertPointFromScreen(screen);
    const auto type = EventType(e.type);
    Event ev = type == EventType::ScrollWheel ? Event::scroll(at, e.scrollX, e.scrollY, window)
                                              : Event::mouse(type, at, window, e.flags, int(e.clickCount));
    ev.modifierFlags = e.flags;
    if (type != EventType::ScrollWheel) {
        ev.subtype = e.subtype;
        ev.pressure = e.type == int(EventType::LeftMouseUp) ? 0.0 : 1.0;
    }
    // A press on a titled window of an app that is not in front makes the app
    // active; the view under it takes that press only when it accepts first
    // mouse. Non-activating panels take every press.
    if (type == EventType::LeftMouseDown && activatesOnPress(*window) && !Application::shared().isActive()) {
        Application::shared().activatedBySystem();
        ev.firstMouse = Application::shared().isActive();
    }
    Application::shared().setMouseLocation(screen);
    Application::shared().sendEvent(ev);
    return true;
}

} // namespace platform::ui
