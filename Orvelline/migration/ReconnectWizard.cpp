#include "Orvelline/migration/ReconnectWizard.hpp"

#include <cmath>
#include <cstdio>

#include "Orvelline/migration/ReconnectView.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"

namespace orv::QVReconnectWizard {

using platform::MainLoop;
using platform::NotificationCenter;
using platform::ui::Application;
using platform::ui::Window;

std::function<std::optional<std::string>()> hostName = [] { return platform::host::computerName(); };

State& state() {
    static auto* s = new State();
    return *s;
}

namespace {

void report(const std::string& event) {
    if (state().onEvent) state().onEvent(event);
}

bool pageIs(std::initializer_list<QVReconnectPage> pages) {
    for (auto p : pages)
        if (state().page == p) return true;
    return false;
}

void removeObserver(platform::ObserverToken& token, NotificationCenter& centre) {
    if (token) centre.removeObserver(token);
    token = {};
}

std::optional<double> askedSecondsAgo() {
    if (!state().personAskedAt) return std::nullopt;
    return platform::Clock::uptime() - *state().personAskedAt;
}

void bringFront(bool focus) {
    auto& s = state();
    if (!s.window) return;
    auto& app = Application::shared();
    if (focus || app.isActive()) {
        s.window->makeKeyAndOrderFront();
        app.activate(true);
    } else {
        s.window->orderFront();
    }
}

void runRowAction(const std::string& id) {
    auto model = state().model;
    if (!model) return;
    for (const auto& item : model->items()) {
        if (item.id != id || !item.action) continue;
        model->setActing(id, true);
        item.action();
        model->setActing(id, false);
        if (model->readRows()) (void)wake(QVReconnectTrigger::wokeRowsRead());
        return;
    }
}

void startPoll() {
    auto& s = state();
    if (!s.poll) s.poll = MainLoop::repeating(pollInterval, [] { pollTick(); });
    if (!s.macWokeObserver)
        s.macWokeObserver = NotificationCenter::workspace().addObserver(
            platform::notices::didWake, platform::Delivery::MainQueue, [](const platform::Notification&) { pollTick(); });
}

// Rows read at the start of a page: the launch trigger decides, once any
// menu opened meanwhile has closed.
void decideLaunch(const std::shared_ptr<QVReconnectModel>& model, bool quiet) {
    auto& s = state();
    if (s.model != model || s.page != QVReconnectPage::checking) return;
    model->readRows();
    const auto trigger = QVReconnectTrigger::launch(quiet, Application::shared().isActive(), askedSecondsAgo());
    const auto decided = next(QVReconnectPage::checking, trigger, model->allConnected());
    if (decided.second.kind != QVReconnectAction::Kind::show) {
        (void)wake(trigger);
        return;
    }
    afterMenuUnwinds([model] { return state().model == model && state().page == QVReconnectPage::checking; },
                     [trigger] { (void)wake(trigger); });
}

void open(std::optional<std::string> movedFrom, bool userInitiated) {
    auto& s = state();
    std::map<std::string, std::string> labels;
    if (const auto stored = QVDeviceMove::load(s.product.slug)) labels = stored->lastConnected;
    auto model = std::make_shared<QVReconnectModel>(s.product, s.items, std::move(movedFrom), std::move(labels));
    s.model = model;
    s.page = QVReconnectPage::checking;
    s.personAskedAt = userInitiated ? std::optional(platform::Clock::uptime()) : std::nullopt;
    show(model, false, false);
    startWakeWatch();
    const bool quiet = !userInitiated && !Application::launchedToFront();
    MainLoop::post([model, quiet] { decideLaunch(model, quiet); });
}

// A click on one of the app's own status items: its window sits at the
// status level and the view under the click lies in a status-bar button.
bool countsAsItemClick(const platform::ui::Event& e) {
    if (e.modifierFlags & platform::ui::modifier::command) return false;
    auto window = e.windowPtr();
    if (!window || window->level() != platform::ui::level::status) return false;
    for (auto* v = window->hitTest(e.location); v; v = v->superview())
        if (dynamic_cast<platform::ui::StatusBarButton*>(v)) return true;
    return false;
}

} // namespace

void configure(const QVReconnectProduct& product, std::function<platform::Color(bool dark)> accent,
               std::vector<QVReconnectItem> items) {
    auto& s = state();
    s.product = product;
    s.accent = std::move(accent);
    s.items = std::move(items);
    const auto raw = QVDeviceMove::rawDeviceID();
    s.currentFingerprint = raw ? std::optional(QVDeviceMove::fingerprint(*raw, product.slug)) : std::nullopt;
    const auto stored = QVDeviceMove::load(product.slug);
    if (!stored) {
        s.pendingMove = QVDeviceMove::Result::firstRun();
        record({});
    } else if (s.currentFingerprint && stored->fingerprint == *s.currentFingerprint) {
        s.pendingMove = QVDeviceMove::Result::sameDevice();
    } else {
        s.pendingMove = QVDeviceMove::Result::moved(stored->deviceName);
    }
}

bool presentIfMoved(bool userInitiated) {
    auto& s = state();
    if (!s.pendingMove || s.pendingMove->kind != QVDeviceMove::Result::Kind::moved) return false;
    if (s.model && pageIs({QVReconnectPage::checking, QVReconnectPage::held, QVReconnectPage::shown})) {
        if (!userInitiated) return true;
        if (s.page == QVReconnectPage::shown) {
            report("reconnect_shown");
            bringFront(true);
        } else {
            (void)wake(QVReconnectTrigger::personOpenedMenu());
        }
        return true;
    }
    open(s.pendingMove->movedFrom, userInitiated);
    return true;
}

void present(bool fromPersonClick) {
    auto& s = state();
    if (s.model && pageIs({QVReconnectPage::checking, QVReconnectPage::held, QVReconnectPage::shown})) {
        if (s.page == QVReconnectPage::shown) bringFront(fromPersonClick);
        else (void)wake(QVReconnectTrigger::personOpenedMenu());
        return;
    }
    std::optional<std::string> from;
    if (s.pendingMove && s.pendingMove->kind == QVDeviceMove::Result::Kind::moved) from = s.pendingMove->movedFrom;
    open(from, fromPersonClick);
}

bool showHeldIfAny() {
    if (state().page != QVReconnectPage::held || !state().model) return false;
    return wake(QVReconnectTrigger::personOpenedMenu()).kind == QVReconnectAction::Kind::show;
}

std::pair<QVReconnectPage, QVReconnectAction> next(QVReconnectPage page, const QVReconnectTrigger& trigger,
                                                   bool allConnected) {
    return reconnectNext(page, trigger, allConnected);
}

QVReconnectAction wake(const QVReconnectTrigger& trigger) {
    auto& s = state();
    const auto [page, action] = next(s.page, trigger, s.model && s.model->allConnected());
    if (action.kind == QVReconnectAction::Kind::show && !s.window) return QVReconnectAction::nothing();
    s.page = page;
    switch (action.kind) {
    case QVReconnectAction::Kind::nothing:
    case QVReconnectAction::Kind::hold: break;
    case QVReconnectAction::Kind::closeOut:
        stopWakeWatch();
        finish();
        break;
    case QVReconnectAction::Kind::noteAsk: s.personAskedAt = platform::Clock::uptime(); break;
    case QVReconnectAction::Kind::show:
        stopWakeWatch();
        report("reconnect_shown");
        startPoll();
        bringFront(action.focus);
        if (s.model) s.model->readRows();
        break;
    }
    return action;
}

void startWakeWatch() {
    auto& s = state();
    auto& centre = NotificationCenter::defaultCenter();
    if (!s.clickMonitor)
        s.clickMonitor = platform::ui::EventMonitor::addLocal(
            platform::ui::mask::leftMouseDown | platform::ui::mask::rightMouseDown,
            [](const platform::ui::Event& e) -> std::optional<platform::ui::Event> {
                if (!countsAsItemClick(e)) return e;
                if (wake(QVReconnectTrigger::personOpenedMenu()).kind == QVReconnectAction::Kind::show)
                    return std::nullopt; // the page answers the click; the item's menu stays shut
                return e;
            });
    if (!s.menuObserver)
        s.menuObserver = centre.addObserver(
            platform::ui::menuNote::didBeginTracking, platform::Delivery::PostingThread,
            [](const platform::Notification& n) {
                auto& st = state();
                if (!pageIs({QVReconnectPage::checking, QVReconnectPage::held})) return;
                std::weak_ptr<platform::ui::Menu> menu;
                if (const auto* m = n.value<std::weak_ptr<platform::ui::Menu>>("menu")) menu = *m;
                st.trackingMenu = menu;
                if (st.page == QVReconnectPage::checking || menu.expired()) {
                    (void)wake(QVReconnectTrigger::personOpenedMenu());
                    return;
                }
                afterMenuUnwinds([] { return state().page == QVReconnectPage::held; },
                                 [] { (void)wake(QVReconnectTrigger::personOpenedMenu()); });
            });
    if (!s.menuEndObserver)
        s.menuEndObserver = centre.addObserver(platform::ui::menuNote::didEndTracking, platform::Delivery::PostingThread,
                                               [](const platform::Notification& n) {
                                                   auto& st = state();
                                                   const auto* m = n.value<std::weak_ptr<platform::ui::Menu>>("menu");
                                                   if (m && !st.trackingMenu.owner_before(*m) &&
                                                       !m->owner_before(st.trackingMenu))
                                                       st.trackingMenu.reset();
                                               });
    if (!s.wakeActiveObserver)
        s.wakeActiveObserver = centre.addObserver(platform::ui::note::appDidBecomeActive, platform::Delivery::PostingThread,
                                                  [](const platform::Notification&) {
                                                      if (state().page == QVReconnectPage::checking)
                                                          (void)wake(QVReconnectTrigger::appBecameActive());
                                                  });
}

void stopWakeWatch() {
    auto& s = state();
    if (s.clickMonitor) platform::ui::EventMonitor::remove(s.clickMonitor);
    s.clickMonitor = {};
    auto& centre = NotificationCenter::defaultCenter();
    removeObserver(s.menuObserver, centre);
    removeObserver(s.menuEndObserver, centre);
    removeObserver(s.wakeActiveObserver, centre);
    s.trackingMenu.reset();
}

void afterMenuUnwinds(std::function<bool()> only, std::function<void()> action) {
    if (state().trackingMenu.expired()) {
        if (only()) action();
        return;
    }
    MainLoop::performOnTurn([only, action] {
        auto menu = state().trackingMenu.lock();
        state().trackingMenu.reset();
        if (menu && only()) menu->cancelTracking();
        // A default-mode turn comes only after the menu's loop has ended.
        MainLoop::schedule(0, false, [only, action] {
            if (only()) action();
        });
    });
}

void show(const std::shared_ptr<QVReconnectModel>& model, bool front, bool activate) {
    auto& s = state();
    auto& centre = NotificationCenter::defaultCenter();
    const bool dark = Application::shared().effectiveAppearance().isDark();
    const auto accent = s.accent ? s.accent(dark) : platform::Color::controlAccent();
    QVReconnectView::Actions actions{[](const std::string& id) { runRowAction(id); }, [] { finish(); }};
    auto view = QVReconnectView::make(model, accent, dark, actions);
    const double height = QVReconnectView::height(*model, accent, dark);
    if (!s.window) {
        s.window = Window::make({0, 0, QVReconnectView::pageWidth, height},
                                platform::ui::style::titled | platform::ui::style::closable);
        s.window->setReleasedWhenClosed(false);
        s.window->setIdentifier(windowIdentifier);
        s.closeObserver = centre.addObserver(platform::ui::note::windowWillClose,
                                             platform::NotificationObject(static_cast<const void*>(s.window.get())),
                                             platform::Delivery::PostingThread,
                                             [](const platform::Notification&) { teardown(); });
        s.activeObserver = centre.addObserver(platform::ui::note::appDidBecomeActive, platform::Delivery::PostingThread,
                                              [](const platform::Notification&) {
                                                  if (state().page == QVReconnectPage::held)
                                                      (void)wake(QVReconnectTrigger::appBecameActive());
                                              });
    }
    s.window->setTitle(QVReconnectView::title(*model));
    s.window->setContentView(view);
    s.window->setContentSize({QVReconnectView::pageWidth, height});
    s.window->center();
    if (front) {
        if (activate) {
            s.window->makeKeyAndOrderFront();
            Application::shared().activate(true);
        } else {
            s.window->orderFront();
        }
    }
}

void pollTick() {
    auto& s = state();
    if (s.page != QVReconnectPage::shown || !s.model) return;
    s.model->readRows();
    (void)wake(QVReconnectTrigger::wokeRowsRead());
}

void record(const std::map<std::string, std::string>& lastConnected) {
    auto& s = state();
    if (!s.currentFingerprint) return;
    const auto stored = QVDeviceMove::load(s.product.slug);
    auto merged = mergeLastConnected(stored ? stored->lastConnected : std::map<std::string, std::string>{},
                                     lastConnected);
    QVDeviceMove::Record r{*s.currentFingerprint, hostName ? hostName() : std::nullopt,
                           std::floor(platform::Clock::wall()), std::move(merged)};
    if (!QVDeviceMove::save(r, s.product.slug))
        std::fprintf(stderr, "Orvelline: could not write the device record %s\n",
                     QVDeviceMove::recordURL(s.product.slug).c_str());
}

void teardown() {
    auto& s = state();
    if (auto model = s.model) record(model->lastConnected());
    s.pendingMove.reset();
    s.page = QVReconnectPage::closed;
    stopWakeWatch();
    if (s.poll) MainLoop::cancel(s.poll);
    s.poll = 0;
    removeObserver(s.macWokeObserver, NotificationCenter::workspace());
    removeObserver(s.activeObserver, NotificationCenter::defaultCenter());
    removeObserver(s.closeObserver, NotificationCenter::defaultCenter());
    if (s.model) s.model->changed = nullptr;
    s.window.reset();
    s.model.reset();
}

void finish() {
    auto& s = state();
    if (s.onEvent) report(s.model && s.model->allConnected() ? "reconnect_done_all_clear" : "reconnect_done_pending");
    if (auto window = s.window; window && !window->isClosed()) window->close();
    teardown();
}

void resetForTests() {
    auto window = state().window;
    teardown();
    if (window && !window->isClosed()) window->close();
    auto& s = state();
    s = State{};
}

} // namespace orv::QVReconnectWizard

namespace orv::QVReconnectWizard {

int runWindowshotCLI(const std::string& outDir, std::optional<std::vector<QVReconnectItem>> items,
                     std::optional<std::string> movedFrom) {
    if (outDir.empty() || outDir[0] != '/') {
        std::fprintf(stderr, "The windowshot needs an absolute folder; \"%s\" is relative.\n", outDir.c_str());
        return 1;
    }
    if (!platform::fs::isDirectory(outDir) && !platform::fs::makeDirs(outDir, 0755)) {
        std::fprintf(stderr, "FAIL could not write %s (the folder cannot be made)\n", outDir.c_str());
        return 1;
    }
    auto& s = state();
    if (!items) {
        const auto fixed = [](QVReconnectStatus st) { return [st] { return st; }; };
        items = std::vector<QVReconnectItem>{
            {"permission-screen", "Screen Recording", "rectangle.dashed.badge.record", {}, "Allow", false,
             "Permissions", {}, fixed(QVReconnectStatus::needsAction()), [] {}},
            {"permission-accessibility", "Accessibility", "accessibility", {}, "Allow", false, "Permissions", {},
             fixed(QVReconnectStatus::connected("Allowed")), [] {}},
        };
    }
    int failures = 0;
    for (const bool dark : {false, true}) {
        const std::string file = outDir + (outDir.back() == '/' ? "" : "/") +
                                 (dark ? "reconnect-dark.png" : "reconnect-light.png");
        auto model = std::make_shared<QVReconnectModel>(s.product, *items, movedFrom,
                                                        std::map<std::string, std::string>{});
        model->readRows();
        const auto accent = s.accent ? s.accent(dark) : platform::Color::controlAccent();
        const double height = QVReconnectView::height(*model, accent, dark);
        auto window = Window::make({0, 0, QVReconnectView::pageWidth, height},
                                   platform::ui::style::titled | platform::ui::style::closable);
        window->setReleasedWhenClosed(false);
        window->setAppearance(dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
        window->setTitle(QVReconnectView::title(*model));
        window->setContentView(QVReconnectView::make(model, accent, dark, {}));
        const auto bitmap = window->renderBitmap();
        window->close();
        if (!bitmap) {
            std::printf("FAIL could not render %s\n", file.c_str());
            ++failures;
            continue;
        }
        if (const auto placeholders = QVReconnectView::placeholderPixels(QVBitmapRep::of(*bitmap));
            placeholders && *placeholders > 0) {
            std::printf("FAIL could not render %s (%lld placeholder pixels)\n", file.c_str(),
                        static_cast<long long>(*placeholders));
            ++failures;
            continue;
        }
        if (const auto written = bitmap->writePNG(file, true); !written) {
            std::printf("FAIL could not write %s (%s)\n", file.c_str(), written.error.c_str());
            ++failures;
            continue;
        }
        std::printf("wrote %s\n", file.c_str());
    }
    std::fflush(stdout);
    return failures ? 1 : 0;
}

} // namespace orv::QVReconnectWizard
