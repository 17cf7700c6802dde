// When an install waits for the person, when the card shows and what its
// buttons do, and the update items of the application menu.
#include "Orvelline/updater/Experience.hpp"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "Orvelline/updater/BundleInfo.hpp"
#include "Orvelline/updater/Menus.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Screen.hpp"

namespace orv::QVUpdateExperience {

namespace ui = platform::ui;

namespace {

struct State {
    std::string appName;
    std::optional<std::string> notesURL;
    std::optional<platform::Color> accent;
    bool adopted = false;
    std::function<bool()> extraInUse;
    bool addMenu = true;
    std::string menuName; // the name the Software Update submenu was built with
    std::vector<platform::ObserverToken> observers;
    platform::TimerId refreshTimer = 0;
    std::shared_ptr<ui::Window> cardWindow;
    std::weak_ptr<ui::Window> cardHost;
};
State& state() {
    static auto* s = new State();
    return *s;
}

// The snapshot and the test reading, read from the check queue too.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
bool inUseSnapshot = true;
std::optional<std::pair<double, bool>> testReading;

bool envIsOne(const char* name) {
    const char* v = std::getenv(name);
    return v && std::string(v) == "1";
}

// The card's windows never make the app "in use" themselves.
bool countsAsWorkWindow(const ui::Window& w) {
    return w.isVisible() && !w.isMiniaturized() && (w.styleMask() & ui::style::titled) && !w.isPanel();
}

} // namespace

void adopt(const std::optional<std::string>& name, const std::optional<std::string>& notes,
           const std::optional<platform::Color>& accentColor, std::function<bool()> inUse, bool addMenu) {
    auto& s = state();
    if (s.adopted) return;
    s.adopted = true;
    s.appName = name.value_or(bundleName());
    s.notesURL = notes;
    if (accentColor) s.accent = accentColor;
    s.extraInUse = std::move(inUse);
    s.addMenu = addMenu;

    QVUpdate::shouldDeferInstall = [] { return isInUse(); };
    auto pendingBefore = QVUpdate::onPendingUpdate;
    QVUpdate::onPendingUpdate = [pendingBefore](const std::string& version) {
        if (pendingBefore) pendingBefore(version);
        platform::MainLoop::post([version] { presentCard(version, false, false); });
    };
    auto newerBefore = QVUpdate::onNewerBuildInstalled;
    QVUpdate::onNewerBuildInstalled = [newerBefore](const std::string& version) {
        if (newerBefore) newerBefore(version);
        if (!QVUpdate::autoInstall() || QVUpdate::mustNotInstallNow()) return;
        if (isInUse() && !QVUpdate::installsWithoutAsking()) presentCard(version, false, true);
        else QVUpdate::relaunchIntoInstalledBuild(false);
    };
    auto justBefore = QVUpdate::onJustUpdated;
    QVUpdate::onJustUpdated = [justBefore](const std::string& version) {
        if (justBefore) justBefore(version);
        QVUpdateToastPanel::show(state().appName, version, state().notesURL);
    };

    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](const std::string& note, std::function<void()> run) {
        s.observers.push_back(center.addObserver(note, platform::Delivery::MainQueue,
                                                 [run](const platform::Notification&) { run(); }));
    };
    for (const std::string* note : {&ui::note::appDidResignActive, &ui::note::appDidHide, &ui::note::appDidUnhide,
                                    &ui::note::windowDidBecomeKey, &ui::note::windowWillClose,
                                    &ui::note::windowDidMiniaturize, &ui::note::windowDidDeminiaturize,
                                    &ui::note::windowDidChangeOcclusionState})
        observe(*note, [] { refreshInUse(); });
    observe(ui::note::appDidBecomeActive, [] {
        refreshInUse();
        ensureMenu();
    });
    observe(ui::note::appWillTerminate, [] { QVUpdate::installPendingOnQuitIfAny(); });

    s.refreshTimer = platform::MainLoop::repeating(30, [] { refreshInUse(); });
    refreshInUse();
    platform::MainLoop::post([] { ensureMenu(); });
    if (envIsOne("QV_UPDATE_PREVIEW_CARD")) platform::MainLoop::postAfter(0.8, [] { presentCard("9.9.9", true, false); });
    if (envIsOne("QV_UPDATE_PREVIEW_TOAST")) QVUpdateToastPanel::show(s.appName, "9.9.9", s.notesURL);
}

bool adopted() { return state().adopted; }
std::string appName() { return state().appName; }
std::optional<std::string> notesURL() { return state().notesURL; }
platform::Color accent() { return state().accent.value_or(platform::Color::controlAccent()); }

// ---- In use

bool stillInUse(bool inUse, double idleSeconds, bool watched) {
    return inUse && idleSeconds < (watched ? idleReleaseWatched : idleRelease);
}

double secondsSinceInput() {
    const double idle = platform::events::EventSource::secondsSinceLastEventType(
        platform::events::SourceState::CombinedSession, platform::events::kAnyInputEventType);
    return std::isnan(idle) || idle < 0 ? 0 : idle;
}

bool heldAwake(const std::optional<platform::ValueDict>& status) {
    if (!status || status->empty()) return true;
    const auto it = status->find("PreventUserIdleDisplaySleep");
    if (it == status->end()) return true;
    const auto count = it->second.asInteger();
    if (!count) return true; // not an integer
    return *count > 0;
}

bool displayHeldAwake() {
    const auto table = platform::power::assertionsByProcess();
    if (!table) return heldAwake(std::nullopt);
    // The status counts holders per assertion type.
    platform::ValueDict counts{{"PreventUserIdleDisplaySleep", platform::Value(int64_t(0))},
                               {"PreventUserIdleSystemSleep", platform::Value(int64_t(0))}};
    for (const auto& [pid, assertions] : *table)
        for (const auto& a : assertions)
            if (const auto* d = a.asDictionary())
                if (auto type = d->count("AssertType") ? d->at("AssertType").asString() : std::nullopt) {
                    auto& slot = counts[*type];
                    slot = platform::Value(slot.asInteger().value_or(0) + 1);
                }
    return heldAwake(counts);
}

bool isInUse() {
    bool snapshot;
    std::optional<std::pair<double, bool>> reading;
    {
        std::lock_guard l(lock());
        snapshot = inUseSnapshot;
        reading = testReading;
    }
    if (!snapshot) return false;
    if (reading) {
        if (reading->first < idleRelease) return true;
        return stillInUse(true, reading->first, reading->second);
    }
    const double idle = platform::events::EventSource::secondsSinceLastEventType(
        platform::events::SourceState::CombinedSession, platform::events::kAnyInputEventType);
    if (std::isnan(idle) || idle < idleRelease) return true;
    return stillInUse(true, idle, displayHeldAwake());
}

void refreshInUse() {
    auto& app = ui::Application::shared();
    bool inUse = app.isActive() && !app.isHidden();
    if (!inUse) {
        const auto card = state().cardWindow;
        for (const auto& w : app.windows()) {
            if (w == card || !countsAsWorkWindow(*w)) continue;
            if (w->isOccludedVisible()) {
                inUse = true;
                break;
            }
        }
    }
    if (!inUse) inUse = state().extraInUse ? state().extraInUse() : false;
    std::lock_guard l(lock());
    inUseSnapshot = inUse;
}

// ---- The card

bool shouldPresent(const std::string& version, bool pending, bool showing, const std::optional<std::string>& lastShown,
                   bool critical, bool devPreview) {
    if (devPreview) return !showing;
    if (!pending || showing) return false;
    if (lastShown == version) return critical;
    return true;
}

void presentCard(const std::string& version, bool devPreview, bool relaunchOnly) {
    auto& s = state();
    auto& store = platform::Defaults::standard();
    const bool pending = relaunchOnly || QVUpdate::hasPendingUpdate();
    const bool showing = s.cardWindow != nullptr;
    const bool critical = QVUpdate::pendingUpdateIsCritical();
    if (!shouldPresent(version, pending, showing, store.getString(kCardShownVersion), critical, devPreview)) return;
    // Remembered before the card is built: a card closed at once still counts.
    if (!devPreview) store.set(kCardShownVersion, platform::Value(version));

    QVUpdateCardContent content;
    content.appName = s.appName;
    content.version = version;
    content.accent = accent();
    if (!relaunchOnly) content.notes = QVUpdate::pendingUpdateNotes();
    content.linkURL = QVUpdate::pendingUpdateNotesURL();
    if (!content.linkURL) content.linkURL = s.notesURL;
    content.critical = critical;
    content.onLater = [] { dismissCard(); };
    content.onUpdateNow = [devPreview, relaunchOnly] {
        dismissCard();
        if (devPreview) return;
        if (relaunchOnly) QVUpdate::relaunchIntoInstalledBuild(true);
        else QVUpdate::installPendingNow();
    };
    auto view = makeUpdateCard(content);
    auto panel = std::make_shared<QVUpdateCardPanel>(platform::Rect{{0, 0}, view->frame().size},
                                                     ui::style::titled | ui::style::fullSizeContentView);
    panel->setHidesOnDeactivate(false);
    panel->setReleasedWhenClosed(false);
    panel->setIdentifier("qv.update.card");
    panel->setContentView(view);
    panel->onDismiss = [] { dismissCard(); };
    s.cardWindow = panel;

    for (const auto& w : ui::Application::shared().windows()) {
        if (w == panel || !countsAsWorkWindow(*w) || w->attachedSheet()) continue;
        s.cardHost = w;
        std::weak_ptr<ui::Window> weakPanel = panel;
        w->beginSheet(panel, [weakPanel](int) {
            auto& st = state();
            if (st.cardWindow && st.cardWindow == weakPanel.lock()) {
                st.cardWindow.reset();
                st.cardHost.reset();
            }
        });
        return;
    }
    panel->center();
    panel->orderFrontRegardless();
    // On its own the card is the app's key window: Return and Escape reach
    // it whenever the app is in front, with no click to focus it first.
    panel->makeKey();
}

void dismissCard() {
    auto& s = state();
    if (!s.cardWindow) return;
    auto card = std::move(s.cardWindow);
    auto host = s.cardHost.lock();
    s.cardWindow.reset();
    s.cardHost.reset();
    if (host && host->attachedSheet() == card) host->endSheet(card);
    else card->close();
}

std::shared_ptr<ui::Window> cardWindow() { return state().cardWindow; }

// ---- The menu

namespace {

std::shared_ptr<ui::MenuItem> checkItem() {
    auto item = ui::MenuItem::make("Check for Updates…", [](ui::MenuItem&) { QVMenuController::shared().checkNow(); });
    item->actionName = "checkNow:";
    return item;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

void ensureMenu() {
    auto& s = state();
    if (!s.addMenu) return;
    auto main = ui::Application::shared().mainMenu();
    if (!main || main->numberOfItems() == 0) return;
    auto appMenu = main->item(0)->submenu();
    if (!appMenu) return;
    // The shell may build its menu before adopt() names the app: the
    // bundle's name stands in, and the submenu is rebuilt once the name differs.
    const std::string name = !s.appName.empty() ? s.appName : bundleName();
    const auto& items = appMenu->items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->title == "Software Update") {
            if (s.menuName == name) return;
            appMenu->removeItemAt(i);
            appMenu->insertItem(QVStandard::updateSubmenu(name), i);
            s.menuName = name;
            return;
        }
    s.menuName = name;
    for (size_t i = 0; i < items.size(); ++i)
        if (startsWith(items[i]->title, "Check for Update")) {
            appMenu->insertItem(QVStandard::updateSubmenu(name), i + 1);
            return;
        }
    size_t at = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (startsWith(items[i]->title, "About")) {
            at = i + 1;
            break;
        }
    appMenu->insertItem(checkItem(), at);
    appMenu->insertItem(QVStandard::updateSubmenu(name), at + 1);
}

std::vector<std::shared_ptr<ui::MenuItem>> menuItems(const std::optional<std::string>& name) {
    const std::string n = name ? *name : !state().appName.empty() ? state().appName : bundleName();
    return {checkItem(), QVStandard::updateSubmenu(n)};
}

std::string bundleName() {
    const auto bundle = QVUpdate::runningBundlePath();
    if (!bundle) return "";
    if (auto info = QVUpdate::detail::readInfo(*bundle)) {
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
            if (auto v = QVUpdate::detail::infoString(*info, key)) return *v;
    }
    std::string base = platform::fs::baseName(*bundle);
    if (auto dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    return base;
}

// ---- The self test

std::vector<std::string> selftest() {
    std::vector<std::string> failures;
    auto expect = [&failures](bool ok, const std::string& sentence) {
        if (!ok) failures.push_back(sentence);
    };
    // What the checks change, put back on every path.
    std::optional<std::pair<double, bool>> readingBefore;
    bool snapshotBefore;
    {
        std::lock_guard l(lock());
        readingBefore = testReading;
        snapshotBefore = inUseSnapshot;
    }
    auto set = [](std::optional<std::pair<double, bool>> reading, bool snapshot) {
        std::lock_guard l(lock());
        testReading = reading;
        inUseSnapshot = snapshot;
    };
    // Held in memory: the person's switch is never written.
    auto setSilent = [](bool on) { QVUpdate::holdSilentWhenActiveForSelftest(on); };

    expect(state().adopted, "adopt() was never called, so none of the hooks below are wired");
    expect(shouldPresent("2.1", true, false, std::string("2.0"), false, false),
           "control: a new version's card was refused");
    setSilent(false);
    set(std::pair{0.0, false}, true);
    expect(QVUpdate::shouldDeferInstall && QVUpdate::shouldDeferInstall(),
           "in use, but shouldDeferInstall reads false (hook not wired to the snapshot)");
    expect(QVUpdate::courtesyHolds(), "in use with silent off, but the install would not hold for the card");
    setSilent(true);
    expect(!QVUpdate::courtesyHolds(), "the silent switch is on, but the install still holds for the card");
    setSilent(false);
    set(std::pair{0.0, false}, false);
    expect(!QVUpdate::courtesyHolds(), "nobody is using the app, but the install still holds");
    expect(!heldAwake(platform::ValueDict{{"PreventUserIdleDisplaySleep", platform::Value(int64_t(0))}}),
           "control: a display nobody holds awake read as held");
    expect(heldAwake(platform::ValueDict{{"PreventUserIdleDisplaySleep", platform::Value(int64_t(1))}}),
           "control: a display held awake read as free");
    set(std::pair{960.0, false}, true);
    expect(!QVUpdate::courtesyHolds(), "decoy: a window open on a Mac idle past the release still held the install");
    set(std::pair{960.0, true}, true);
    expect(QVUpdate::courtesyHolds(),
           "decoy: a call or a presentation on screen let the install through at the short release");
    set(std::pair{2.0, false}, true);
    expect(QVUpdate::courtesyHolds(), "control: someone came back, but the install did not hold until a window event");
    set(readingBefore, snapshotBefore);
    QVUpdate::holdSilentWhenActiveForSelftest(std::nullopt);

    // The menu checks on a fixture, the app's own menu put back first.
    auto& app = ui::Application::shared();
    auto fixture = ui::Menu::make("probe");
    auto appMenu = ui::Menu::make("App");
    appMenu->addItem(ui::MenuItem::make("About Probe"));
    fixture->addItem(ui::MenuItem::make(""))->setSubmenu(appMenu);
    const auto menuBefore = app.mainMenu();
    const bool addMenuBefore = state().addMenu;
    app.setMainMenu(fixture);
    state().addMenu = true;
    ensureMenu();
    ensureMenu();
    app.setMainMenu(menuBefore);
    state().addMenu = addMenuBefore;

    int count = 0;
    std::shared_ptr<ui::Menu> submenu;
    bool checkItem = false;
    for (const auto& item : appMenu->items()) {
        if (item->title == "Software Update") {
            if (!submenu) submenu = item->submenu();
            ++count;
        }
        if (item->title.rfind("Check for Update", 0) == 0) checkItem = true;
    }
    expect(count == 1, "Software Update submenu inserted " + std::to_string(count) + " times, wanted exactly 1");
    auto hasTitle = [&submenu](const std::string& prefix) {
        if (!submenu) return false;
        for (const auto& item : submenu->items())
            if (item->title.rfind(prefix, 0) == 0) return true;
        return false;
    };
    expect(hasTitle("Automatically install updates"), "no 'Automatically install updates' switch");
    expect(hasTitle("Install updates silently"), "no 'Install updates silently' switch");
    expect(checkItem, "no Check for Updates item");
    return failures;
}

namespace testing {

void setReading(std::optional<std::pair<double, bool>> reading) {
    std::lock_guard l(lock());
    testReading = reading;
}

void setSnapshot(bool inUse) {
    std::lock_guard l(lock());
    inUseSnapshot = inUse;
}

bool snapshot() {
    std::lock_guard l(lock());
    return inUseSnapshot;
}

void reset() {
    auto& s = state();
    for (const auto& token : s.observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (s.refreshTimer) platform::MainLoop::cancel(s.refreshTimer);
    if (s.cardWindow) s.cardWindow->close();
    s = State();
    setReading(std::nullopt);
    setSnapshot(true);
    QVUpdateToastPanel::dismiss();
}

} // namespace testing

} // namespace orv::QVUpdateExperience
