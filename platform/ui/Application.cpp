#include "platform/ui/Application.hpp"

#include <cstdlib>

#include <algorithm>

#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

namespace {

void postApp(const std::string& name) {
    NotificationCenter::defaultCenter().post(name, NotificationObject(Application::noteObject()));
}

// A virtual-time modal session with nothing left that could end it would
// spin for ever; it is aborted after this long.
constexpr double kVirtualModalLimit = 3600;

} // namespace

Application& Application::shared() {
    // Never destroyed: windows released at exit still report to it.
    static Application* app = new Application();
    return *app;
}

Application::Application() : calls_(platformActivationCalls()), link_(std::make_shared<WindowServerLink>()) {}

// ---- Activation

bool Application::setActivationPolicy(ActivationPolicy p) {
    policy_ = p;
    link_->policyChanged(p);
    return true;
}

ActivationCalls Application::platformActivationCalls() {
    ActivationCalls c;
    c.activateIgnoringOtherApps = [](bool) { shared().platformActivate(); };
    c.activate = [] { shared().platformActivate(); };
    c.activateRunningApplication = [](int pid, uint64_t options) {
        if (pid == host::pid()) {
            shared().platformActivate();
            return shared().isActive();
        }
        return shared().windowServer().activateOther(pid, options);
    };
    c.beginModal = [](Window&) { return true; };
    return c;
}

void Application::activate(bool ignoringOtherApps) {
    auto call = calls_.activateIgnoringOtherApps; // the table may change meanwhile
    if (call) call(ignoringOtherApps);
}

void Application::activate() {
    auto call = calls_.activate;
    if (call) call();
}

bool Application::activateRunningApplication(int pid, uint64_t options) {
    auto call = calls_.activateRunningApplication;
    return call ? call(pid, options) : false;
}

ActivationCalls Application::exchangeActivationCalls(ActivationCalls replacement) {
    ActivationCalls old = std::move(calls_);
    calls_ = std::move(replacement);
    return old;
}

void Application::platformActivate() {
    if (policy_ == ActivationPolicy::Prohibited || active_) return;
    postApp(note::appWillBecomeActive);
    active_ = true;
    auto again = std::move(hiddenOnDeactivate_);
    hiddenOnDeactivate_.clear();
    for (auto& w : again)
        if (auto win = w.lock(); win && !win->isClosed()) win->orderFront();
    link_->becameActive();
    postApp(note::appDidBecomeActive);
}

void Application::activatedBySystem() { platformActivate(); }

void Application::reopen() {
    if (shouldHandleReopen) (void)shouldHandleReopen(!orderedWindows().empty());
}

const std::optional<LaunchEvent>& Application::launchEvent() {
    static const std::optional<LaunchEvent> event = [] () -> std::optional<LaunchEvent> {
        const char* raw = std::getenv(kLaunchEventVariable);
        if (!raw) return std::nullopt;
        const std::string text(raw);
        ::unsetenv(kLaunchEventVariable);
        if (text.empty()) return std::nullopt;
        LaunchEvent e;
        const size_t space = text.find(' ');
        e.eventID = text.substr(0, space);
        if (space != std::string::npos) e.launchedAs = text.substr(space + 1);
        return e;
    }();
    return event;
}

bool Application::launchedToFront() {
    static const bool front = [] {
        const char* raw = std::getenv(kLaunchFrontVariable);
        const bool on = raw && std::string(raw) == "1";
        ::unsetenv(kLaunchFrontVariable);
        return on;
    }();
    return front;
}

void Application::deactivate() {
    if (!active_) return;
    postApp(note::appWillResignActive);
    active_ = false;
    for (auto& w : orderedWindows())
        if (w->hidesOnDeactivate()) {
            hiddenOnDeactivate_.push_back(w);
            w->orderOut();
        }
    Popover::appResignedActive();
    link_->resignedActive();
    postApp(note::appDidResignActive);
}

bool Application::canSendAction(const std::string& action) const {
    if (auto key = keyWindow()) {
        for (View* v = key->firstResponder(); v; v = v->superview())
            if (v->validatesAction(action)) return true;
        if (key->validatesAction(action)) return true;
    }
    if (action == "hide:") return !hidden_;
    return action == "terminate:";
}

bool Application::sendAction(const std::string& action) {
    assertMain("Application::sendAction");
    if (auto key = keyWindow()) {
        // A responder that goes away while it acts must not be walked on.
        for (View* v = key->firstResponder(); v; v = v->superview()) {
            if (!v->validatesAction(action)) continue;
            auto keep = v->weak_from_this().lock();
            return v->performAction(action);
        }
        if (key->validatesAction(action)) return key->performAction(action);
    }
    if (action == "hide:" && !hidden_) {
        hide();
        return true;
    }
    if (action == "terminate:") {
        (void)terminate();
        return true;
    }
    return false;
}

void Application::setMainMenu(std::shared_ptr<Menu> m) {
    mainMenu_ = std::move(m);
    link_->mainMenuChanged(mainMenu_);
}

void Application::mainMenuChanged() {
    if (mainMenuPosted_) return;
    mainMenuPosted_ = true;
    MainLoop::post([this] {
        mainMenuPosted_ = false;
        link_->mainMenuChanged(mainMenu_);
    });
}

void Application::hide() {
    if (hidden_) return;
    hidden_ = true;
    for (auto& w : orderedWindows()) {
        hiddenByHide_.push_back(w);
        w->orderOut();
    }
    deactivate();
    postApp(note::appDidHide);
}

void Application::unhide() {
    if (!hidden_) return;
    hidden_ = false;
    auto again = std::move(hiddenByHide_);
    hiddenByHide_.clear();
    for (auto it = again.rbegin(); it != again.rend(); ++it)
        if (auto w = it->lock(); w && !w->isClosed()) w->orderFront();
    postApp(note::appDidUnhide);
}

// ---- Windows

std::vector<std::shared_ptr<Window>> Application::orderedWindows() const {
    auto out = order_;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->level() > b->level(); });
    return out;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (Window* w : registry_)
        if (auto sp = w->weak_from_this().lock()) out.push_back(sp);
    return out;
}

std::shared_ptr<Window> Application::keyWindow() const {
    return key_ ? key_->weak_from_this().lock() : nullptr;
}

std::shared_ptr<Window> Application::mainWindow() const {
    return main_ ? main_->weak_from_this().lock() : nullptr;
}

std::shared_ptr<Window> Application::windowAt(Point p) const {
    for (auto& w : orderedWindows())
        if (!w->ignoresMouseEvents() && w->frame().contains(p)) return w;
    return nullptr;
}

void Application::windowRegistered(Window* w) { registry_.push_back(w); }

void Application::windowGone(Window* w) {
    std::erase(registry_, w);
    if (key_ == w) key_ = nullptr;
    if (main_ == w) main_ = nullptr;
    if (!w->isClosed()) link_->windowClosed(w->windowNumber()); // a closed one was reported
}

Window* Application::findRegistered(int number) const {
    for (Window* w : registry_)
        if (w->windowNumber() == number) return w;
    return nullptr;
}

Window* Application::findRegisteredAddress(const void* address) const {
    for (Window* w : registry_)
        if (static_cast<const void*>(w) == address) return w;
    return nullptr;
}

void Application::windowOrderedFront(Window* w) {
    auto sp = w->weak_from_this().lock();
    if (!sp) return;
    std::erase(order_, sp);
    order_.insert(order_.begin(), sp);
}

void Application::windowOrderedBack(Window* w) {
    auto sp = w->weak_from_this().lock();
    if (!sp) return;
    std::erase(order_, sp);
    order_.push_back(sp);
}

void Application::windowOrderedOut(Window* w) {
    auto sp = w->weak_from_this().lock();
    if (sp) std::erase(order_, sp);
}

void Application::windowOrdered(Window* w, bool above, Window* relativeTo) {
    auto sp = w->weak_from_this().lock();
    if (!sp) return;
    std::erase(order_, sp);
    auto it = std::find_if(order_.begin(), order_.end(), [&](const auto& x) { return x.get() == relativeTo; });
    if (it == order_.end()) {
        order_.insert(order_.begin(), sp);
        return;
    }
    order_.insert(above ? it : it + 1, sp);
}

// Moves a status (key or main) from one window to another: the old one
// resigns before the new one takes it.
static void moveStatus(Window*& slot, Window* w, void (Window::*notify)(bool)) {
    Window* old = slot;
    if (old == w) return;
    slot = w;
    if (old) (old->*notify)(false);
    if (w && slot == w) (w->*notify)(true);
}

void Application::setKeyWindow(Window* w) { moveStatus(key_, w, &Window::setKeyState); }

void Application::setMainWindow(Window* w) { moveStatus(main_, w, &Window::setMainState); }

// ---- Events

void Application::sendEvent(const Event& event) {
    assertMain("Application::sendEvent");
    const std::optional<Event> saved = current_;
    struct Restore {
        std::optional<Event>& slot;
        std::optional<Event> value;
        ~Restore() { slot = value; }
    } restore{current_, saved};

    Event e = event;
    auto w = e.window.lock();
    const bool pointer = e.isMouse() || e.type == EventType::ScrollWheel;
    if (!w && pointer) {
        w = windowAt(e.location);
        if (w) {
            e.location = w->convertPointFromScreen(e.location);
            e.window = w;
        }
    }
    if (!w && (e.type == EventType::KeyDown || e.type == EventType::KeyUp)) {
        w = keyWindow();
        e.window = w;
    }
    if (pointer) mouse_ = e.locationInScreen();
    modifiers_ = e.modifierFlags;
    current_ = e;

    // While a drag is under way its session takes the pointer and Escape.
    if (DraggingSession::route(e)) return;

    auto passed = EventMonitor::runLocal(e);
    if (!passed) return;
    e = *passed;
    current_ = e;

    if (!modal_.empty() && w && (e.isMouseDown() || e.isMouseUp() || e.type == EventType::KeyDown)) {
        auto modalWin = modal_.back().window;
        bool allowed = w == modalWin || w->level() > modalWin->level();
        for (auto p = w->parentWindow(); p && !allowed; p = p->parentWindow()) allowed = p == modalWin;
        if (auto panel = std::dynamic_pointer_cast<Panel>(w); panel && panel->worksWhenModal()) allowed = true;
        if (!allowed) return;
    }

    if (e.isMouseDown()) Popover::pressOutside(w.get());

    if (e.type == EventType::MouseMoved)
        for (auto& other : orderedWindows())
            if (other != w && !other->hoverAreas_.empty()) other->updateHover(e, {-1e9, -1e9});

    if (w) {
        w->sendEvent(e);
    } else if (e.type == EventType::KeyDown && mainMenu_ &&
               (e.modifierFlags & (modifier::command | modifier::control))) {
        mainMenu_->performKeyEquivalent(e);
    }
}

void Application::postEvent(const Event& e, bool atStart) {
    if (atStart) posted_.push_front(e);
    else posted_.push_back(e);
    if (postedDrainScheduled_) return;
    postedDrainScheduled_ = true;
    MainLoop::post([] {
        auto& app = shared();
        app.postedDrainScheduled_ = false;
        // Events posted while these dispatch wait for the next turn.
        auto batch = std::move(app.posted_);
        app.posted_.clear();
        for (auto& ev : batch) app.sendEvent(ev);
    });
}

// ---- Modal sessions

int Application::runModal(const std::shared_ptr<Window>& window) {
    assertMain("Application::runModal");
    if (!window) return modal::abort;
    if (auto begin = calls_.beginModal; begin && !begin(*window)) return modal::abort;
    modal_.push_back({window, std::nullopt});
    const size_t index = modal_.size() - 1;
    window->makeKeyAndOrderFront();
    MainLoop::enterTracking();
    const double limit = Clock::uptime() + kVirtualModalLimit;
    for (;;) {
        MainLoop::runFor(0);
        if (modal_[index].response) break;
        if (MainLoop::exitRequested()) { // the process is ending
            modal_[index].response = modal::abort;
            break;
        }
        if (Clock::isVirtual() && (MainLoop::pendingCount() == 0 || Clock::uptime() > limit)) {
            modal_[index].response = modal::abort;
            break;
        }
        MainLoop::runFor(0.05);
        if (modal_[index].response) break;
    }
    MainLoop::leaveTracking();
    const int response = *modal_[index].response;
    modal_.erase(modal_.begin() + long(index), modal_.end());
    return response;
}

void Application::stopModal(int response) {
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it)
        if (!it->response) {
            it->response = response;
            return;
        }
}

std::shared_ptr<Window> Application::modalWindow() const {
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it)
        if (!it->response) return it->window;
    return nullptr;
}

// ---- Appearance

void Application::setAppearance(std::optional<Appearance> a) {
    appearance_ = std::move(a);
    postApp(note::appDidChangeEffectiveAppearance);
}

Appearance Application::effectiveAppearance() const {
    return appearance_ ? *appearance_ : Appearance::applicationDefault();
}

// ---- Termination

bool Application::terminate() {
    if (shouldTerminate && !shouldTerminate()) return false;
    terminating_ = true;
    link_->willTerminate();
    postApp(note::appWillTerminate);
    auto hooks = terminateHooks_;
    for (auto& [id, hook] : hooks)
        if (hook) hook();
    MainLoop::stop();
    return true;
}

uint64_t Application::addWillTerminateHook(std::function<void()> hook) {
    uint64_t id = nextHook_++;
    terminateHooks_.emplace_back(id, std::move(hook));
    return id;
}

void Application::removeWillTerminateHook(uint64_t id) {
    std::erase_if(terminateHooks_, [&](const auto& h) { return h.first == id; });
}

// ---- Window server

void Application::setWindowServerLink(std::shared_ptr<WindowServerLink> link) {
    link_ = link ? std::move(link) : std::make_shared<WindowServerLink>();
}

void Application::resetForTests() {
    auto windows = std::move(order_);
    order_.clear();
    key_ = main_ = nullptr;
    modal_.clear();
    posted_.clear();
    postedDrainScheduled_ = false;
    hiddenOnDeactivate_.clear();
    hiddenByHide_.clear();
    windows.clear();
    policy_ = ActivationPolicy::Regular;
    active_ = hidden_ = terminating_ = false;
    calls_ = platformActivationCalls();
    current_.reset();
    mouse_ = {};
    modifiers_ = 0;
    mainMenu_.reset();
    mainMenuPosted_ = false;
    helpMenu_.reset();
    windowsMenu_.reset();
    appearance_.reset();
    terminateHooks_.clear();
    shouldTerminate = nullptr;
    shouldHandleReopen = nullptr;
    link_ = std::make_shared<WindowServerLink>();
}

} // namespace platform::ui
