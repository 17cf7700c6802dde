#include "Orvelline/wizard/DragHelper.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kInset = 14;
constexpr double kTileSide = 52;
constexpr double kSettingsMinSide = 300;
// How long the helper waits for System Settings' window before giving up.
constexpr double kWaitForSettings = 3;

std::string runningBundlePath() {
    if (auto b = platform::host::bundlePath()) return *b;
    return platform::host::executablePath();
}

// The app's tile: its icon and name. Dragging it carries the bundle's file
// address, which a privacy list in System Settings takes.
class DragTile : public platform::ui::View, public platform::ui::DraggingSource {
public:
    DragTile(std::string appName, std::string itemPath, Color ink)
        : appName_(std::move(appName)), itemPath_(std::move(itemPath)), ink_(std::move(ink)) {
        setFrame({0, 0, kTileSide + 24, kTileSide + 20});
        setToolTip("Drag " + appName_ + " into the list in System Settings");
        setAccessibilityLabel(appName_);
        if (auto mark = QVWizardBrand::appIconMark(kTileSide)(false)) {
            mark->setFrame({12, 20, kTileSide, kTileSide});
            addSubview(mark);
        }
    }
    std::string accessibilityRole() const override { return "AXImage"; }

    void draw(platform::Context& ctx, const Rect&) override {
        platform::TextAttributes a;
        a.font = Font::system(11, platform::FontWeight::Medium);
        a.color = ink_;
        const platform::AttributedString name(appName_, a);
        const auto size = platform::text::size(name);
        ctx.drawText(name, {bounds().midX() - size.width / 2, 2});
    }

    bool mouseDown(const platform::ui::Event& e) override {
        platform::ui::PasteboardItem item;
        item.setString(platform::ui::fileURLOfPath(itemPath_), platform::ui::fileURLType);
        std::optional<platform::Image> picture;
        if (auto bitmap = renderBitmap()) picture = platform::Image::fromBitmap(*bitmap);
        platform::ui::DraggingItem dragged{item, bounds(), picture};
        // The view stays alive while the session runs: it holds us as its source.
        auto self = std::static_pointer_cast<DragTile>(shared_from_this());
        platform::ui::DraggingSession::begin(*this, {dragged}, e, self);
        return true;
    }

    platform::ui::DragOperation sourceOperationMask(const platform::ui::DraggingSession&) override {
        return platform::ui::dragOperation::copy;
    }

private:
    std::string appName_, itemPath_;
    Color ink_;
};

struct Shown {
    QVPermissionDragHelper::Request request;
    std::shared_ptr<QVDragHelperModel> model;
    std::shared_ptr<QVDragHelperCard> card;
    std::shared_ptr<QVDragHelperPanel> panel;
    std::optional<platform::TimerId> timer;
    bool confirming = false;
    bool placed = false;
    bool arrived = false;
    double waited = 0;
    uint64_t generation = 0;
};

std::optional<Shown>& shown() {
    static auto* s = new std::optional<Shown>();
    return *s;
}

uint64_t nextGeneration() {
    static uint64_t n = 0;
    return ++n;
}

bool darkNow() { return platform::ws::WindowServer::shared().appearance() == "dark"; }

// Panel colours: a raised card in the system's look.
Color cardGround(bool dark) { return dark ? Color::white(0.17) : Color::white(0.97); }
Color cardInk(bool dark) { return dark ? Color::white(0.95) : Color::white(0.1); }
Color cardMuted(bool dark) { return dark ? Color::white(0.7) : Color::white(0.4); }

void tick();

// Docks the panel under System Settings' window; false when it has none.
bool place(Shown& s) {
    const auto cg = QVPermissionDragHelper::settingsWindowFrame();
    if (!cg) return false;
    const Rect settings = QVPermissionDragHelper::appKitRect(*cg);
    std::optional<Rect> visible;
    for (const auto& screen : platform::ui::Screen::screens())
        if (screen.frame().intersects(settings)) {
            visible = screen.visibleFrame();
            break;
        }
    if (!visible) {
        if (auto main = platform::ui::Screen::main()) visible = main->visibleFrame();
        else visible = settings;
    }
    // What shows of the wizard's own window keeps its buttons in sight. While
    // System Settings is the active app it lies over the wizard, and the part
    // it hides needs no room.
    std::vector<Rect> own;
    const bool settingsInFront = !platform::ui::Application::shared().isActive();
    for (const auto& w : platform::ui::Application::shared().windows())
        if (w && w.get() != s.panel.get() && w->isVisible() && w->level() == platform::ui::level::normal &&
            w->identifier() == "qv.permission.wizard")
            for (const auto& part : settingsInFront ? QVPermissionDragHelper::shownParts(w->frame(), settings)
                                                    : std::vector<Rect>{w->frame()})
                own.push_back(part);
    const Rect frame = QVPermissionDragHelper::dockFrame(settings, *visible, own);
    if (!s.placed || s.panel->frame() != frame) s.panel->setFrame(frame, true);
    if (!s.placed) s.panel->orderFrontRegardless();
    s.placed = true;
    return true;
}

void arrive(uint64_t generation) {
    auto& s = shown();
    if (!s || s->generation != generation || s->arrived) return;
    s->arrived = true;
    if (!s->request.arrival) return;
    const auto frame = QVPermissionDragHelper::tileScreenFrame();
    if (!frame) return;
    auto arrival = s->request.arrival;
    arrival(*frame, QVPermissionDragHelper::tilePicture());
}

void turnGranted(Shown& s) {
    s.model->granted = true;
    s.card->setGranted(true);
}

void tick() {
    auto& s = shown();
    if (!s) return;
    if (!place(*s)) {
        s->waited += QVPermissionDragHelper::probeInterval;
        // System Settings went away, or never showed its window.
        if (s->placed || s->waited >= kWaitForSettings) QVPermissionDragHelper::hide();
        return;
    }
    // In the turn that placed it, before its window first reaches the screen:
    // an arrival that fades the helper in shows no frame of it before.
    if (!s->arrived) {
        const uint64_t g = s->generation;
        arrive(g);
        if (!s || s->generation != g) return; // the arrival ended this helper
    }
    if (s->request.probe && !s->model->granted && !s->confirming && s->request.probe()) {
        turnGranted(*s);
        const uint64_t g = s->generation;
        platform::MainLoop::postAfter(QVPermissionDragHelper::grantedLinger, [g] {
            auto& now = shown();
            if (!now || now->generation != g) return;
            auto granted = now->request.onGranted;
            QVPermissionDragHelper::hide();
            if (granted) granted();
        });
    }
}

} // namespace

// ---------------------------------------------------------------------------

QVDragHelperModel::QVDragHelperModel(std::string appName_, std::string paneTitle_, QVPermissionDragHelper::Mode mode_,
                                     std::optional<std::string> itemPath_, QVPermissionDragHelper::Skin skin_,
                                     QVPermissionDragHelper::Accent accent_)
    : appName(std::move(appName_)), paneTitle(std::move(paneTitle_)), mode(mode_),
      itemPath(itemPath_.value_or(runningBundlePath())), skin(skin_), accent(std::move(accent_)) {}

std::string QVDragHelperModel::instruction() const {
    if (mode == QVPermissionDragHelper::Mode::notInList)
        return "Not in the list? Drag " + appName + " into the " + paneTitle + " list above";
    return "Drag " + appName + " into the " + paneTitle + " list above";
}

std::string QVDragHelperModel::grantedLine() const { return "\u2713 " + appName + " is on"; }

QVDragHelperCard::QVDragHelperCard(std::shared_ptr<QVDragHelperModel> model, std::function<void()> onBack)
    : model_(std::move(model)), onBack_(std::move(onBack)) {
    setAccessibilityLabel(model_->appName + " drag helper");
    render();
}

void QVDragHelperCard::setGranted(bool granted) {
    model_->granted = granted;
    render();
}

void QVDragHelperCard::layout() {
    if (bounds().size != laidOut_) {
        laidOut_ = bounds().size;
        render();
    }
    WizardPageView::layout();
}

void QVDragHelperCard::render() {
    const bool dark = effectiveAppearance().isDark();
    const Color ink = cardInk(dark), muted = cardMuted(dark);
    const Color accent = model_->accent ? model_->accent(dark) : Color::srgb(0.2, 0.5, 0.98);
    WizardNodePtr body;
    if (model_->granted) {
        body = WizardNode::column(0, WizardAlign::center,
                                  {WizardNode::spacer(),
                                   WizardNode::text(model_->grantedLine(), Font::system(15, platform::FontWeight::Semibold),
                                                    accent, platform::TextAlignment::Center),
                                   WizardNode::spacer()});
    } else {
        const std::string name = model_->appName, path = model_->itemPath;
        std::weak_ptr<platform::ui::View>* slot = &tile_;
        auto tile = WizardNode::item({kTileSide + 24, kTileSide + 20}, [name, path, muted, slot] {
            auto t = std::make_shared<DragTile>(name, path, muted);
            *slot = t;
            return t;
        });
        std::function<void()> back = onBack_;
        auto texts = WizardNode::column(
            8, WizardAlign::start,
            {WizardNode::text(model_->instruction(), Font::system(14, platform::FontWeight::Semibold), ink),
             WizardNode::text("Or click + under the list and choose " + name + ".", Font::system(12), muted),
             wizardButtonNode(WizardButton::Look::link, "Back", Font::system(12), accent, std::nullopt, {0, 0, 0, 0}, 0,
                              [back] {
                                  if (back) back();
                              })});
        body = WizardNode::row(14, WizardAlign::center, {tile, texts->fillWidth(WizardAlign::start)});
    }
    auto card = body->padding(WizardEdges::all(kInset))
                    ->fillWidth()
                    ->minFrame(0, QVPermissionDragHelper::panelHeight)
                    ->background(cardGround(dark), 14, wizardOpacity(ink, 0.12));
    setContent(card);
}

std::optional<Rect> QVDragHelperCard::tileFrameInWindow() const {
    auto t = tile_.lock();
    if (!t || !t->window()) return std::nullopt;
    return t->convertRectToWindow(t->bounds());
}

QVDragHelperPanel::QVDragHelperPanel(Rect contentRect)
    : platform::ui::Panel(contentRect, platform::ui::style::borderless | platform::ui::style::nonactivatingPanel) {}

// ---------------------------------------------------------------------------

namespace QVPermissionDragHelper {

std::optional<Rect> settingsWindowFrame(const std::optional<std::vector<WindowDescription>>& in) {
    std::vector<WindowDescription> list;
    if (in) {
        list = *in;
    } else {
        auto& ws = platform::ws::WindowServer::shared();
        std::map<int, std::string> owners;
        for (const auto& app : ws.runningApps())
            if (app.bundleId) owners[app.pid] = *app.bundleId;
        for (const auto& w : ws.windows())
            if (owners.count(w.ownerPid)) list.push_back({owners[w.ownerPid], w.layer, w.bounds, w.onScreen});
    }
    std::optional<Rect> best;
    for (const auto& w : list)
        if (w.ownerBundleID == QVSystemSettingsRefresh::settingsBundleID && w.layer == 0 && w.onScreen &&
            w.bounds.width() > kSettingsMinSide && w.bounds.height() > kSettingsMinSide &&
            (!best || w.bounds.width() * w.bounds.height() > best->width() * best->height()))
            best = w.bounds;
    return best;
}

Rect appKitRect(const Rect& cg, double primaryHeight) {
    return {cg.minX(), primaryHeight - cg.maxY(), cg.width(), cg.height()};
}

Rect appKitRect(const Rect& cg) {
    const auto screens = platform::ui::Screen::screens();
    return appKitRect(cg, screens.empty() ? 0 : screens.front().frame().maxY());
}

Rect dockFrame(const Rect& settings, const Rect& visible) {
    const double width = std::min({settings.width(), maxWidth, visible.width()});
    double x = settings.midX() - width / 2;
    x = std::clamp(x, visible.minX(), visible.maxX() - width);
    double y = settings.minY() + tuck - panelHeight;
    y = std::clamp(y, visible.minY(), std::max(visible.minY(), visible.maxY() - panelHeight));
    return {x, y, width, panelHeight};
}

Rect dockFrame(const Rect& settings, const Rect& visible, const std::vector<Rect>& keepClear) {
    const Rect under = dockFrame(settings, visible);
    const auto covered = [&](const Rect& r) {
        double area = 0;
        for (const auto& k : keepClear) {
            const Rect i = r.intersection(k);
            if (!i.isEmpty()) area += i.width() * i.height();
        }
        return area;
    };
    const double inside = std::min(settings.minY() + 14, visible.maxY() - panelHeight);
    const double w = under.width();
    const auto onScreen = [&](double x) { return std::clamp(x, visible.minX(), std::max(visible.minX(), visible.maxX() - w)); };
    // Lower on the screen still counts as under the window.
    std::vector<Rect> places;
    for (double y : {under.minY(), std::min(under.minY(), visible.minY()), std::max(visible.minY(), inside)})
        for (double x : {under.minX(), onScreen(settings.maxX() - w), onScreen(settings.minX()), visible.minX(),
                         onScreen(visible.maxX())})
            places.push_back({x, y, w, panelHeight});
    Rect best = under;
    double least = covered(under);
    for (const auto& p : places) {
        if (least <= 0) break;
        if (const double c = covered(p); c < least) {
            best = p;
            least = c;
        }
    }
    return best;
}

std::vector<Rect> shownParts(const Rect& window, const Rect& over) {
    const Rect hidden = window.intersection(over);
    if (hidden.isEmpty()) return {window};
    std::vector<Rect> parts;
    const auto add = [&](double x, double y, double w, double h) {
        if (w > 0 && h > 0) parts.push_back({x, y, w, h});
    };
    // Below and above across the window's width, then left and right beside the hidden part.
    add(window.minX(), window.minY(), window.width(), hidden.minY() - window.minY());
    add(window.minX(), hidden.maxY(), window.width(), window.maxY() - hidden.maxY());
    add(window.minX(), hidden.minY(), hidden.minX() - window.minX(), hidden.height());
    add(hidden.maxX(), hidden.minY(), window.maxX() - hidden.maxX(), hidden.height());
    return parts;
}

void present(Request request) {
    platform::assertMain("QVPermissionDragHelper::present");
    auto& s = shown();
    if (s && s->request.pane == request.pane && (s->request.mode == Mode::add || s->request.mode == request.mode)) return;
    hide();
    if (request.openSettings) (void)platform::ui::feedback::openURL(request.pane.settingsURL());
    const bool dark = darkNow();
    Shown next;
    next.generation = nextGeneration();
    next.model = std::make_shared<QVDragHelperModel>(request.appName, request.pane.title(), request.mode,
                                                     request.target, request.skin.value_or(Skin::standard),
                                                     request.accent);
    std::function<void()> back = request.onBack;
    next.card = std::make_shared<QVDragHelperCard>(next.model, [back] {
        if (back) back();
    });
    next.panel = std::make_shared<QVDragHelperPanel>(Rect{0, 0, maxWidth, panelHeight});
    next.panel->setLevel(platform::ui::level::floating);
    next.panel->setHidesOnDeactivate(false);
    next.panel->setReleasedWhenClosed(false);
    next.panel->setOpaque(false);
    next.panel->setBackgroundColor(Color::clear());
    next.panel->setIdentifier("qv.permission.draghelper");
    next.panel->setTitle(request.appName + " drag helper");
    next.panel->setContentView(next.card);
    (void)dark;
    next.request = std::move(request);
    s = std::move(next);
    s->timer = platform::MainLoop::repeating(probeInterval, [] { tick(); }, platform::TimerModes::Common);
    tick();
}

void hide() {
    auto& s = shown();
    if (!s) return;
    Shown gone = std::move(*s);
    s.reset();
    if (gone.timer) platform::MainLoop::cancel(*gone.timer);
    gone.panel->orderOut();
    gone.panel->close();
}

void confirmGranted(std::optional<Pane> ifFor) {
    auto& s = shown();
    if (!s || s->confirming || (ifFor && !(s->request.pane == *ifFor))) return;
    s->confirming = true;
    turnGranted(*s);
    const uint64_t g = s->generation;
    platform::MainLoop::postAfter(grantedLinger, [g] {
        auto& now = shown();
        if (now && now->generation == g) hide();
    });
}

bool isShowing() { return shown().has_value(); }

std::optional<Pane> shownPane() {
    if (!shown()) return std::nullopt;
    return shown()->request.pane;
}

std::shared_ptr<platform::ui::Window> panel() { return shown() ? shown()->panel : nullptr; }

std::optional<Rect> tileScreenFrame() {
    auto& s = shown();
    if (!s || !s->placed) return std::nullopt;
    s->panel->contentView()->layoutSubtreeIfNeeded();
    const auto local = s->card->tileFrameInWindow();
    if (!local) return std::nullopt;
    return s->panel->convertRectToScreen(*local);
}

std::optional<platform::Image> tilePicture() {
    auto& s = shown();
    if (!s) return std::nullopt;
    auto tile = s->card->tile();
    if (!tile) return std::nullopt;
    auto bitmap = tile->renderBitmap();
    if (!bitmap) return std::nullopt;
    return platform::Image::fromBitmap(*bitmap);
}

bool selftest() {
    std::vector<std::string> failed;
    int panes = 0;
    for (const Pane& p : Pane::allCases()) {
        const auto back = Pane::fromSettingsURL(p.settingsURL());
        const auto raw = Pane::fromRawValue(p.rawValue());
        if (back && *back == p && raw && *raw == p) ++panes;
        else failed.push_back(p.rawValue() + " round trip");
    }
    if (Pane::fromSettingsURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone") ||
        Pane::fromRawValue("Accessibility"))
        failed.push_back("unknown pane decoy");
    // Docking: under a 700-wide window, centred, the top edge tucked 18 points up.
    const Rect visible{0, 0, 1800, 1100};
    const Rect docked = dockFrame({300, 400, 700, 600}, visible);
    if (!(docked.width() == 600 && docked.midX() == 650 && docked.maxY() == 400 + tuck &&
          docked.height() == panelHeight && docked.maxY() <= 400 + tuck + 0.5))
        failed.push_back("dock under settings");
    if (dockFrame({300, 400, 450, 600}, visible).width() != 450) failed.push_back("width clamp");
    if (appKitRect({10, 20, 100, 50}, 1000) != Rect{10, 930, 100, 50}) failed.push_back("screen conversion");
    if (failed.empty()) {
        std::printf("drag helper selftest OK (%d panes, 2 decoys, dock 2, screen 1)\n", panes);
        return true;
    }
    std::string names;
    for (const auto& f : failed) names += (names.empty() ? "" : "; ") + f;
    std::printf("drag helper selftest FAILED: %s\n", names.c_str());
    return false;
}

} // namespace QVPermissionDragHelper

} // namespace orv
