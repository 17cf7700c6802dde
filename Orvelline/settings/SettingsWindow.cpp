// The settings window itself: building it, the sidebar, opening and closing,
// the remembered pane and the render cycle that hosts the pane builders.
#include <algorithm>
#include <utility>
#include <cctype>
#include <cmath>

#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/power/PowerPolicy.hpp"
#include "Orvelline/settings/panes/AccountPane.hpp"
#include "Orvelline/settings/panes/BatteryPane.hpp"
#include "Orvelline/settings/panes/ClockPane.hpp"
#include "Orvelline/settings/panes/CombinedPane.hpp"
#include "Orvelline/settings/panes/GeneralPane.hpp"
#include "Orvelline/settings/panes/IconsPane.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/panes/ReadoutPanes.hpp"
#include "Orvelline/settings/panes/RulesPane.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/settings/panes/RememberedPositions.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/PictureMemory.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/host/Processes.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/VisualEffectView.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;
using Pane = SettingsWindowController::Pane;

namespace {

// A second trim after close, once what the window let go late has gone.
constexpr double kLateTrimSeconds = 5;

struct PaneInfo {
    Pane pane;
    const char* raw;
    const char* symbol;
};
constexpr PaneInfo kPanes[] = {
    {Pane::general, "General", "gearshape"},
    {Pane::icons, "Menu Bar Items", "menubar.rectangle"},
    {Pane::arrangement, "Arrangement", "person.crop.rectangle.stack"},
    {Pane::clock, "Clock", "clock"},
    {Pane::combined, "Combined", "rectangle.3.group"},
    {Pane::weather, "Weather", "cloud.sun"},
    {Pane::battery, "Battery", "battery.100"},
    {Pane::metrics, "Metrics", "chart.bar"},
    {Pane::rules, "Rules", "text.badge.checkmark"},
    {Pane::account, "Account", "person.crop.circle"},
};

const PaneInfo& info(Pane pane) {
    for (const auto& p : kPanes)
        if (p.pane == pane) return p;
    return kPanes[0];
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The smallest bottom edge of the canvas's direct subviews, or the canvas
// height when it has none.
double lowestEdge(const ui::View& canvas) {
    double lowest = SettingsWindowController::canvasHeight;
    bool any = false;
    for (const auto& v : canvas.subviews()) {
        lowest = any ? std::min(lowest, v->frame().minY()) : v->frame().minY();
        any = true;
    }
    return lowest;
}

// Runs `change` with the automatic resizing of `view`'s direct subviews off.
template <class Change> void withoutAutoresizing(ui::View& view, const Change& change) {
    std::vector<std::pair<std::shared_ptr<ui::View>, unsigned>> masks;
    for (const auto& v : view.subviews()) {
        masks.emplace_back(v, v->autoresizingMask());
        v->setAutoresizingMask(ui::autoresize::none);
    }
    change();
    for (auto& [v, mask] : masks) v->setAutoresizingMask(mask);
}

} // namespace

// The sidebar's data source and delegate, forwarding to the controller.
class SettingsWindowController::Sidebar : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit Sidebar(SettingsWindowController& owner) : owner_(owner) {}
    int numberOfRows(ui::TableView&) override { return int(std::size(kPanes)); }
    std::shared_ptr<ui::View> rowViewForRow(ui::TableView& table, int) override {
        if (&table != owner_.sidebar.get()) return nullptr;
        return std::make_shared<GoldSelectionRowView>();
    }
    std::shared_ptr<ui::View> viewForRow(ui::TableView&, int row) override {
        const PaneInfo& p = kPanes[std::clamp(row, 0, int(std::size(kPanes)) - 1)];
        auto cell = std::make_shared<ui::View>(Rect{0, 0, sidebarWidth, 30});
        auto icon = std::make_shared<ui::ImageView>(Rect{12, 6, 18, 18});
        platform::symbols::Configuration look;
        look.pointSize = 13;
        if (auto image = platform::symbols::symbol(p.symbol, look, p.raw)) icon->setImage(*image);
        icon->setContentTintColor(platform::Color::secondaryLabel());
        icon->setAccessibilityLabel(p.raw);
        cell->addSubview(icon);
        auto label = ui::TextField::label(p.raw);
        label->setFont(platform::Font::system(13));
        label->setTextColor(platform::Color::label());
        label->setFrame({40, 6, 128, 18});
        cell->addSubview(label);
        return cell;
    }
    void selectionDidChange(ui::TableView&) override { owner_.sidebarSelectionChanged(); }

private:
    SettingsWindowController& owner_;
};

// ---- Panes

const std::vector<Pane>& SettingsWindowController::allPanes() {
    static const std::vector<Pane> panes = [] {
        std::vector<Pane> out;
        for (const auto& p : kPanes) out.push_back(p.pane);
        return out;
    }();
    return panes;
}

std::string SettingsWindowController::rawValue(Pane pane) { return info(pane).raw; }
std::string SettingsWindowController::symbolName(Pane pane) { return info(pane).symbol; }

std::optional<Pane> SettingsWindowController::paneFromRawValue(const std::string& raw) {
    for (const auto& p : kPanes)
        if (raw == p.raw) return p.pane;
    return std::nullopt;
}

std::optional<Pane> SettingsWindowController::paneNamed(const std::string& name) {
    const std::string wanted = lower(name);
    for (const auto& p : kPanes)
        if (wanted == lower(p.raw)) return p.pane;
    return std::nullopt;
}

Pane SettingsWindowController::rememberedPane(platform::Defaults& defaults) {
    const auto stored = defaults.getString(lastPaneKey);
    return stored ? paneFromRawValue(*stored).value_or(Pane::general) : Pane::general;
}

// ---- The sidebar's selection

platform::Color GoldSelectionRowView::selectionFill() const {
    const platform::Appearance look = effectiveAppearance();
    const bool dark = look.bestMatch({platform::Appearance::darkAquaName, platform::Appearance::aquaName}) ==
                      std::string(platform::Appearance::darkAquaName);
    platform::Appearance::Scope scope(look);
    return Chrome::gold().withAlpha(dark ? 0.30 : 0.22);
}

void GoldSelectionRowView::drawSelection(platform::Context& ctx, const Rect&) {
    if (selectionHighlightStyle() == ui::TableSelectionHighlight::none) return;
    ctx.setFillColor(selectionFill());
    ctx.fill(platform::Path::roundedRect(bounds().insetBy(8, 1), 6));
}

// ---- The window

bool SettingsWindowController::isOpen() const { return window && window->isVisible(); }

void SettingsWindowController::build() {
    if (window) return;
    auto w = ui::Window::make({0, 0, contentWidth, contentHeight},
                              ui::style::titled | ui::style::closable | ui::style::miniaturizable |
                                  ui::style::resizable);
    w->setTitle("Orvelline Settings");
    w->setReleasedWhenClosed(false);
    w->setMinSize(ui::Window::frameRectFor({0, 0, 720, 480}, w->styleMask()).size);
    w->center();
    if (!bypassScrollForRender) w->setFrameAutosaveName("orvelline.settings");
    w->didResize = [this](ui::Window&) { windowDidResize(); };
    w->willClose = [this](ui::Window&) { windowWillClose(); };

    auto root = std::make_shared<ui::View>(Rect{0, 0, contentWidth, contentHeight});

    sidebarSource_ = std::make_shared<Sidebar>(*this);
    sidebar = std::make_shared<ui::TableView>(Rect{0, 0, sidebarWidth, contentHeight});
    sidebar->setColumnIdentifier("pane");
    sidebar->setRowHeight(30);
    sidebar->setRowSpacing(2);
    sidebar->setBackgroundColor(std::nullopt);
    sidebar->setSelectionHighlightStyle(ui::TableSelectionHighlight::regular);
    sidebar->dataSource = sidebarSource_;
    sidebar->delegate = sidebarSource_;
    auto sideScroll = std::make_shared<ui::ScrollView>(Rect{0, 0, sidebarWidth, contentHeight});
    sideScroll->setHasVerticalScroller(false);
    sideScroll->setDrawsBackground(false);
    sideScroll->setAutoresizingMask(ui::autoresize::heightSizable);
    sideScroll->setDocumentView(sidebar);
    auto effect = std::make_shared<ui::VisualEffectView>(Rect{0, 0, sidebarWidth, contentHeight});
    effect->material = ui::Material::Sidebar;
    effect->blendingMode = ui::BlendingMode::BehindWindow;
    effect->setAutoresizingMask(ui::autoresize::heightSizable);
    effect->addSubview(sideScroll);
    root->addSubview(effect);
    sidebar->reloadData();

    auto rule = ui::Box::separator({sidebarWidth, 0, 1, contentHeight});
    rule->setAutoresizingMask(ui::autoresize::heightSizable);
    root->addSubview(rule);

    const Rect area{sidebarWidth + 1, 0, contentWidth - sidebarWidth - 1, contentHeight};
    const unsigned both = ui::autoresize::widthSizable | ui::autoresize::heightSizable;
    if (!bypassScrollForRender) {
        paneScroll = std::make_shared<ui::ScrollView>(area);
        paneScroll->setHasVerticalScroller(true);
        paneScroll->setDrawsBackground(false);
        paneScroll->setAutoresizingMask(both);
        container = std::make_shared<ui::View>(Rect{{0, 0}, paneScroll->clipRect().size});
        paneScroll->setDocumentView(container);
        root->addSubview(paneScroll);
        bypassViewport.reset();
    } else {
        bypassViewport = std::make_shared<ui::View>(area);
        bypassViewport->setAutoresizingMask(both);
        container = std::make_shared<ui::View>(Rect{{0, 0}, area.size});
        bypassViewport->addSubview(container);
        root->addSubview(bypassViewport);
        paneScroll.reset();
    }
    w->setContentView(root);
    window = w;
}

void SettingsWindowController::show(std::optional<Pane> pane) {
    if (!window || !sidebar) build();
    if (!powerObserver_) {
        powerObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            PowerPolicy::changed, platform::Delivery::MainQueue, [this](const platform::Notification&) {
                if (auto label = powerStatusLabel.lock()) label->setText(PowerPolicy::shared().statusLine());
            });
    }
    // A new display setup changes what Menu Bar Items lists and follows.
    if (!setupObserver_) {
        setupObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            ProfileWatcher::settled, platform::Delivery::MainQueue, [this](const platform::Notification&) {
                if (isOpenNow && current == Pane::icons) renderPane();
            });
    }
    // Sign-in, sign-out or a refused renewal made elsewhere in the app.
    if (!accountObserver_) {
        accountObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            SettingsServices::accountDidChangeNotice, platform::Delivery::MainQueue,
            [this](const platform::Notification&) { accountDidChange(); });
    }
    // The person may have approved or removed the login item meanwhile.
    if (!activeObserver_) {
        activeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            ui::note::appDidBecomeActive, platform::Delivery::MainQueue,
            [this](const platform::Notification&) { loginMayHaveChanged(); });
    }
    if (!pane) {
        const auto stored = storedPaneName();
        pane = stored ? paneFromRawValue(*stored).value_or(Pane::general) : Pane::general;
    }
    current = *pane;
    const int row = int(std::find(allPanes().begin(), allPanes().end(), current) - allPanes().begin());
    if (sidebar) sidebar->selectRow(row, false);
    if (!isOpenNow) renderedPane_.reset(); // a window opening shows its pane from the top
    renderPane();
    rememberPane();
    window->setRestorable(false);
    window->makeKeyAndOrderFront();
    if (SettingsServices::applyPresencePolicy) {
        std::weak_ptr<int> alive = alive_;
        platform::MainLoop::post([alive] {
            if (alive.lock() && SettingsServices::applyPresencePolicy) SettingsServices::applyPresencePolicy();
        });
    }
    ui::Application::shared().activate(true);
    startTicker();
    isOpenNow = true;
    Stats::record("settings.open");
}

void SettingsWindowController::showMainWindow() {
    if (storedPaneName()) show();
    else show(Pane::icons);
}

void SettingsWindowController::sidebarSelectionChanged() {
    if (!sidebar) return;
    const int row = sidebar->selectedRow();
    if (row < 0 || row >= int(allPanes().size())) return;
    const Pane chosen = allPanes()[size_t(row)];
    // `show` and the panes' own switches select the row of the pane they render.
    if (chosen == current) return;
    current = chosen;
    rememberPane();
    // Every pane's own way to another pane sets `current` first, so only
    // the sidebar itself gets here.
    oldPaneIdle_ = true;
    renderPane();
    oldPaneIdle_ = false;
}

// Written soon: the main thread never waits on the disk for it, this process
// reads it back at once, and the process's exit waits for the write (a queue
// of its own would run on while the process tears down what it uses).
void SettingsWindowController::rememberPane() {
    const std::string raw = rawValue(current);
    auto& defaults = platform::Defaults::standard();
    // Reopening on the stored pane writes nothing.
    if (defaults.getString(lastPaneKey) == raw) return;
    defaults.setSoon(lastPaneKey, platform::Value(raw));
}

std::optional<std::string> SettingsWindowController::storedPaneName() const {
    return platform::Defaults::standard().getString(lastPaneKey);
}

void SettingsWindowController::finishPaneWrites() { platform::Defaults::flushSoonWrites(); }

void SettingsWindowController::startTicker() {
    if (previewTimer) platform::MainLoop::cancel(*previewTimer);
    std::weak_ptr<int> alive = alive_;
    previewTimer = platform::MainLoop::repeating(
        1.0,
        [this, alive] {
            if (alive.lock()) tickPreviews();
        },
        platform::TimerModes::Default, 0.4);
}

void SettingsWindowController::tickPreviews() {
    if (!isOpen()) return;
    // A rule that takes or lets go of a readout changes what its pane says.
    const bool readoutPane = current == Pane::clock || current == Pane::weather || current == Pane::metrics ||
                             current == Pane::battery;
    if (readoutPane && renderedPane_ == current && ruleHoldsNow() != renderedHolds_) renderPane();
    for (auto& [weakField, source] : previewSources) {
        auto field = weakField.lock();
        if (!inPane(field.get()) || !source) continue;
        const std::string text = source();
        if (field->text() != text) field->setText(text);
    }
}

bool SettingsWindowController::inPane(const ui::View* view) const {
    // A removed pane lives on until the main loop turns: its views still have
    // superviews, but no longer lead to the container.
    for (const ui::View* v = view; v; v = v->superview())
        if (v == container.get()) return true;
    return false;
}

void SettingsWindowController::stopTimers() {
    for (auto* timer : {&previewTimer, &calendarVerifyTimer, &accessVerifyTimer, &screenVerifyTimer}) {
        if (*timer) platform::MainLoop::cancel(**timer);
        timer->reset();
    }
    stopSyncStatusTimer();
}

void SettingsWindowController::windowDidResize() {
    if (container) renderPane();
}

void SettingsWindowController::windowWillClose() {
    stopTimers();
    BoundSwitch::refusal().reset();
    previewSources.clear();
    closeProfilesPopover();
    isOpenNow = false;
    renderedPane_.reset();
    // A closed window gives back what its pane holds (views, previews,
    // galleries and their pictures): `show` renders the pane afresh. The
    // freed pages go back to the system once the last picture is let go.
    if (container) {
        auto old = container->subviews();
        container->removeAllSubviews();
        platform::MainLoop::post([old = std::move(old)] {});
    }
    livePreviews.clear();
    readoutGalleries.clear();
    wifiSpeedField.reset();
    // The cards' pictures and the panes' shaped texts were this window's
    // (a few MB after every pane was shown); the next open makes them anew.
    platform::pictures::forget();
    platform::text::forgetMeasurements();
    // So do the fonts only the panes used (a weight, sizes) and their glyph
    // images.
    platform::fonts::forgetUnusedFonts();
    platform::MainLoop::postAfter(1, [] {
        platform::dispatchGlobal(platform::QoS::Background, [] {
            platform::fonts::releaseHeldOverFonts();
            platform::host::relieveMemoryPressure();
        });
    });
    // What goes after the window has gone (its last frame's picture, the
    // views let go on a later turn) leaves free pages the first trim came
    // too early for.
    platform::MainLoop::postAfter(kLateTrimSeconds, [] {
        platform::dispatchGlobal(platform::QoS::Background, [] { platform::host::relieveMemoryPressure(); });
    });
}

void SettingsWindowController::closeProfilesPopover() {
    if (profilesPopover) profilesPopover->close();
    profilesPopover.reset();
}

void SettingsWindowController::resetForTests() {
    finishPaneWrites();
    BoundSwitch::refusal().reset();
    RememberedPositions::resetForTests();
    if (window) {
        window->willClose = nullptr;
        window->didResize = nullptr;
        window->orderOut();
    }
    stopTimers();
    closeProfilesPopover();
    window.reset();
    sidebar.reset();
    container.reset();
    paneScroll.reset();
    bypassViewport.reset();
    sidebarSource_.reset();
    current = Pane::general;
    bypassScrollForRender = false;
    lastPaneHeight = 0;
    builderOverride = nullptr;
    renderCount = 0;
    previewSources.clear();
    livePreviews.clear();
    readoutGalleries.clear();
    batteryGallery.reset();
    wifiSpeedField.reset();
    powerStatusLabel.reset();
    updateLine.reset();
    updateStatusField.reset();
    ruleField.reset();
    ruleStatus.reset();
    pendingRuleText.reset();
    pendingRuleStatus.reset();
    pendingModelRule.reset();
    accountLine.reset();
    accountStatusField.reset();
    syncStatusField.reset();
    renderedAppearance.reset();
    isOpenNow = false;
    renderedPane_.reset();
    lastLayoutOverflow.reset();
    if (powerObserver_) platform::NotificationCenter::defaultCenter().removeObserver(powerObserver_);
    powerObserver_ = {};
    if (setupObserver_) platform::NotificationCenter::defaultCenter().removeObserver(setupObserver_);
    setupObserver_ = {};
    if (accountObserver_) platform::NotificationCenter::defaultCenter().removeObserver(accountObserver_);
    accountObserver_ = {};
    if (activeObserver_) platform::NotificationCenter::defaultCenter().removeObserver(activeObserver_);
    activeObserver_ = {};
    accountShownSignedIn = false;
    accountSignInPress = 0;
}

// ---- Rendering

void SettingsWindowController::buildPane(ui::View& canvas) {
    lastPaneBuilt = true;
    if (builderOverride) return builderOverride(canvas);
    switch (current) {
    case Pane::general: GeneralPane::build(*this, canvas); break;
    case Pane::icons: IconsPane::build(*this, canvas); break;
    case Pane::arrangement: buildArrangement(canvas); break;
    case Pane::clock: ClockPane::build(*this, canvas); break;
    case Pane::combined: CombinedPane::build(*this, canvas); break;
    case Pane::weather: ReadoutPanes::buildWeather(*this, canvas); break;
    case Pane::metrics: ReadoutPanes::buildMetrics(*this, canvas); break;
    case Pane::battery: BatteryPane::build(*this, canvas); break;
    case Pane::rules: RulesPane::build(*this, canvas); break;
    case Pane::account: AccountPane::build(*this, canvas); break;
    default: lastPaneBuilt = false; break; // the other panes are still to come: an empty pane
    }
}

namespace {

// A view of the new build that stands where `kind` labelled `label` stood.
ui::View* sameControl(ui::View& root, const std::string& kind, const std::string& label) {
    if (root.className() == kind && root.accessibilityLabel() == label) return &root;
    for (const auto& v : root.subviews())
        if (auto* found = sameControl(*v, kind, label)) return found;
    return nullptr;
}

} // namespace

void SettingsWindowController::renderPane() {
    if (!container) return;
    // As on a Mac, an open menu holds the pane as it is: the person's pick
    // lands on the rows they see, and the pane is made anew after.
    auto& popups = QVPopupPresenter::shared();
    if (window && popups.panel() && popups.parent() == window) {
        if (!renderWaitsForPopUp_) {
            renderWaitsForPopUp_ = true;
            popups.afterClose([this, alive = std::weak_ptr<int>(alive_)] {
                if (!alive.lock()) return;
                renderWaitsForPopUp_ = false;
                renderPane();
            });
        }
        return;
    }
    ++renderCount;
    // The same pane built again (a flip that changes its rows) stays where
    // the person scrolled it, and the control that had the keyboard keeps it.
    const bool samePane = renderedPane_ == current;
    const double keptOffset = samePane && paneScroll ? paneScroll->scrollOffset() : 0;
    std::optional<std::pair<std::string, std::string>> keyControl;
    if (ui::View* key = samePane && window ? window->firstResponder() : nullptr; key && inPane(key) &&
                                                                                 !key->accessibilityLabel().empty())
        keyControl.emplace(key->className(), key->accessibilityLabel());
    // Another pane: the last one's card pictures and shaped texts go now,
    // not at close. Kept for every pane shown, they grew the heap by
    // megabytes among what outlives the window, and those pages stayed
    // after it closed.
    if (!samePane) {
        platform::pictures::forget();
        platform::text::forgetMeasurements();
    }
    renderedPane_ = current;
    renderedHolds_ = ruleHoldsNow();
    // A rebuild may come from a control of the old pane while its action
    // runs: the old views live until the main loop turns. From the sidebar
    // they go first, so the new pane reuses their memory instead of growing
    // the heap past what outlives the window.
    auto old = container->subviews();
    container->removeAllSubviews();
    if (std::exchange(oldPaneIdle_, false)) old.clear();
    else platform::MainLoop::post([old = std::move(old)] {});
    // Fields of earlier builds are no longer refreshed: their pairs go.
    std::erase_if(previewSources, [this](const auto& pair) { return !inPane(pair.first.lock().get()); });
    livePreviews.clear();
    readoutGalleries.clear();
    wifiSpeedField.reset();

    const platform::Size viewport = paneScroll        ? paneScroll->clipRect().size
                                    : bypassViewport ? bypassViewport->bounds().size
                                                     : container->bounds().size;
    container->setFrame({0, 0, viewport.width, canvasHeight});
    auto canvas = std::make_shared<ui::View>(container->bounds());
    canvas->setAutoresizingMask(ui::autoresize::widthSizable);
    container->addSubview(canvas);

    buildPane(*canvas);

    const std::string name = rawValue(current);
    const double lowest = lowestEdge(*canvas);
    lastLayoutOverflow.reset();
    if (lowest < 0)
        lastLayoutOverflow = name + ": a control sits " + std::to_string(int(-lowest)) + "pt below the pane origin";

    const double used = std::min(canvasHeight, canvasHeight - std::max(lowest, 0.0) + 28);
    const double height = std::max(used, viewport.height);
    withoutAutoresizing(*container, [&] {
        withoutAutoresizing(*canvas, [&] {
            for (const auto& v : canvas->subviews())
                v->setFrameOrigin({v->frame().minX(), v->frame().minY() + (height - canvasHeight)});
            canvas->setFrame({0, 0, viewport.width, height});
        });
        container->setFrame(canvas->frame());
    });
    lastPaneHeight = used;

    const double after = lowestEdge(*canvas);
    if (!canvas->subviews().empty() && after < -1)
        lastLayoutOverflow =
            name + ": after trimming, the lowest block sits " + std::to_string(int(-after)) + "pt below the pane";

    if (paneScroll) {
        paneScroll->scrollTo(keptOffset);
        paneScroll->layout();
        if (!reRenderingForWidth_ && std::abs(paneScroll->clipRect().width() - viewport.width) > 0.5) {
            reRenderingForWidth_ = true;
            renderPane();
            reRenderingForWidth_ = false;
        }
    } else if (bypassViewport) {
        container->setFrameOrigin({0, viewport.height - height});
    }
    if (keyControl && window)
        if (auto* again = sameControl(*canvas, keyControl->first, keyControl->second)) window->makeFirstResponder(again);
}

} // namespace orv
