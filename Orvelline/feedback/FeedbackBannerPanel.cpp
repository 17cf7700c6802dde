#include "Orvelline/feedback/FeedbackBannerPanel.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackControls.hpp"
#include "Orvelline/feedback/FeedbackExternalHost.hpp"
#include "Orvelline/feedback/FeedbackReporter.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using namespace platform::ui;

namespace {

constexpr double kMinCapsule = 280, kMaxCapsule = 460;
// Style mask 128 alone: non-activating, otherwise borderless.
constexpr unsigned kBannerStyle = style::nonactivatingPanel;
// Transient, ignores cycle, full-screen auxiliary.
constexpr uint64_t kBannerCollection = 328;
constexpr int kUtilityAnimation = 4;
// y = maxY(F) - 130: the capsule's top 34 pt under the top of the owner's window.
constexpr double kOwnerDrop = 130;

const Color& bannerCapsuleColor() {
    static const Color c = Color::srgb(0.1, 0.11, 0.145, 1);
    return c;
}
const Color& bannerSubtitleInk() {
    static const Color c = Color::srgb(0.659, 0.675, 0.722, 1);
    return c;
}

std::optional<platform::Image> bannerSymbol(std::string_view name, double size, FontWeight weight) {
    platform::symbols::Configuration c;
    c.pointSize = size;
    c.weight = weight;
    return platform::symbols::symbol(name, c);
}

// A symbol tinted in one colour, centred in its frame.
class BannerGlyph : public View {
public:
    BannerGlyph(Rect frame, std::optional<platform::Image> image, Color color)
        : View(frame), image_(std::move(image)), color_(std::move(color)) {
        setIgnoresHits(true);
    }
    void setImage(std::optional<platform::Image> image, Color color) {
        image_ = std::move(image);
        color_ = std::move(color);
        setNeedsDisplay();
    }
    void draw(Context& ctx, const Rect&) override {
        if (!image_) return;
        const Rect b = bounds();
        const Size s = image_->size();
        const Rect r{b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
        drawTinted(ctx, *image_, r, color_);
    }

private:
    std::optional<platform::Image> image_;
    Color color_;
};

// The banner's hosting view: a press anywhere on the banner acts at once,
// also while the app is not active. What it holds answers as it does.
class FeedbackFirstMouseHost : public View {
public:
    using View::View;
    bool acceptsFirstMouse(const Event&) const override { return true; }
};

bool hostTakesFirstMouse(const View& view, const Event& e) {
    for (const View* v = view.superview(); v; v = v->superview())
        if (auto* host = dynamic_cast<const FeedbackFirstMouseHost*>(v)) return host->acceptsFirstMouse(e);
    return false;
}

class BannerCloseButton : public Button {
public:
    using Button::Button;
    bool acceptsFirstMouse(const Event& e) const override { return hostTakesFirstMouse(*this, e); }
};

// "Tell us": the accent capsule with its title in the accent's ink.
class BannerTellUsButton : public Button {
public:
    bool acceptsFirstMouse(const Event& e) const override { return hostTakesFirstMouse(*this, e); }
    explicit BannerTellUsButton(Rect frame) : Button(frame) {
        setTitle("Tell us");
        setBordered(false);
        setRefusesFirstResponder(true);
        setAccessibilityLabel("Share an idea or report a problem");
    }
    static platform::AttributedString text() {
        platform::TextAttributes a;
        a.font = Font::system(13, FontWeight::Semibold);
        a.color = Feedback::accentInk(Feedback::accentColor());
        return platform::AttributedString("Tell us", a);
    }
    static Size pillSize() {
        const Size t = platform::text::size(text());
        return {std::ceil(t.width) + 28, std::ceil(t.height) + 14};
    }
    void draw(Context& ctx, const Rect&) override {
        const Rect b = bounds();
        ctx.setFillColor(Feedback::accentColor().withAlpha(isHighlighted() ? 0.85 : 1));
        ctx.fill(Path::roundedRect(b, b.height() / 2));
        const auto s = text();
        const Size size = platform::text::size(s);
        platform::TextLayout(s).draw(ctx, Point{b.midX() - size.width / 2, b.midY() + size.height / 2});
    }
};

// The banner's content: empty while no offer is up; otherwise the dark
// capsule with the trigger's symbol, its title and the reward line, "Tell
// us" and the close button.
class FeedbackBannerView : public View {
public:
    explicit FeedbackBannerView(Rect frame) : View(frame) {
        setFlipped(true);
        setAutoresizingMask(autoresize::fill);
        icon_ = std::make_shared<BannerGlyph>(Rect{0, 0, 22, 22}, std::nullopt, Feedback::accentColor());
        title_ = TextField::label("Screenshot taken");
        title_->setFont(Font::system(13, FontWeight::Semibold));
        title_->setTextColor(Color::srgb(1, 1, 1, 1));
        subtitle_ = TextField::label("Ideas we build and bugs we confirm earn $10.");
        subtitle_->setFont(Font::system(11, FontWeight::Regular));
        subtitle_->setTextColor(bannerSubtitleInk());
        tellUs_ = std::make_shared<BannerTellUsButton>(Rect{0, 0, 10, 10});
        tellUs_->action = [](Control&) { FeedbackReporter::shared().act(); };
        close_ = std::make_shared<BannerCloseButton>(Rect{0, 0, 26, 26});
        if (auto xmark = bannerSymbol("xmark", 12, FontWeight::Bold)) {
            close_->setImage(*xmark);
            close_->setImagePosition(ImagePosition::ImageOnly);
        } else {
            close_->setTitle("Dismiss");
        }
        close_->setBordered(false);
        close_->setRefusesFirstResponder(true);
        close_->setContentTintColor(Color::srgb(1, 1, 1, 0.62));
        close_->setAccessibilityLabel("Dismiss");
        close_->action = [](Control&) { FeedbackReporter::shared().dismiss("user"); };
        for (auto v : std::initializer_list<std::shared_ptr<View>>{icon_, title_, subtitle_, tellUs_, close_})
            addSubview(v);
        update();
    }

    bool acceptsFirstMouse(const Event& e) const override { return hostTakesFirstMouse(*this, e); }

    // Follows the reporter's phase and the panel's width.
    void update() {
        const auto& phase = FeedbackReporter::shared().phase();
        const bool up = phase.offeringFor.has_value();
        for (auto& v : subviews()) v->setHidden(!up);
        if (!up) {
            setNeedsDisplay();
            return;
        }
        const bool shake = *phase.offeringFor == FeedbackReporter::Trigger::shake;
        icon_->setImage(bannerSymbol(shake ? "iphone.gen3.radiowaves.left.and.right" : "camera.viewfinder", 16,
                                     FontWeight::Semibold),
                        Feedback::accentColor());
        title_->setText(shake ? "Shake detected" : "Screenshot taken");
        title_->setFrameSize(title_->intrinsicContentSize());
        subtitle_->setFrameSize(subtitle_->intrinsicContentSize());
        layoutRow();
        setNeedsDisplay();
    }

    Rect capsule() const {
        using namespace FeedbackBannerPanel;
        return {shadowSide, shadowTop, std::max(0.0, bounds().width() - 2 * shadowSide), capsuleHeight};
    }

    void layout() override {
        View::layout();
        layoutRow();
    }

    void draw(Context& ctx, const Rect&) override {
        if (!FeedbackReporter::shared().offering()) return;
        const Rect c = capsule();
        const Path shape = Path::roundedRect(c, c.height() / 2);
        {
            Context::Saved saved(ctx);
            // Flipped view: a positive offset moves the shadow down.
            ctx.setShadow(platform::Shadow{Color::srgb(0, 0, 0, 0.45), Size{0, 5}, 14});
            ctx.setFillColor(bannerCapsuleColor());
            ctx.fill(shape);
        }
        ctx.setStrokeColor(Color::srgb(1, 1, 1, 0.14));
        ctx.setLineWidth(1);
        ctx.stroke(Path::roundedRect(c.insetBy(0.5, 0.5), (c.height() - 1) / 2));
    }

private:
    void layoutRow() {
        if (!close_) return;
        const Rect c = capsule();
        const double left = c.minX() + 14, right = c.maxX() - 14, mid = c.midY();
        icon_->setFrame({left, mid - 11, 22, 22});
        close_->setFrame({right - 26, mid - 13, 26, 26});
        const Size tell = BannerTellUsButton::pillSize();
        tellUs_->setFrame({right - 26 - 12 - tell.width, mid - tell.height / 2, tell.width, tell.height});
        const double textLeft = left + 22 + 12;
        const double textWidth = std::max(0.0, tellUs_->frame().minX() - 6 - textLeft);
        const double th = title_->frame().height(), sh = subtitle_->frame().height();
        const double top = mid - (th + 1 + sh) / 2;
        title_->setFrame({textLeft, top, std::min(textWidth, title_->intrinsicContentSize().width), th});
        subtitle_->setFrame({textLeft, top + th + 1, std::min(textWidth, subtitle_->intrinsicContentSize().width), sh});
    }

    std::shared_ptr<BannerGlyph> icon_;
    std::shared_ptr<TextField> title_, subtitle_;
    std::shared_ptr<Button> tellUs_, close_;
};

struct BannerState {
    std::shared_ptr<FeedbackBannerNSPanel> panel;
    std::shared_ptr<FeedbackBannerView> view;
    std::weak_ptr<Window> anchor;
    FeedbackBannerPanel::WindowListSource windowList;
};

BannerState& bannerState() {
    static auto* s = new BannerState;
    return *s;
}

std::optional<FeedbackBannerPanel::WindowListReading> liveWindowList() {
    FeedbackBannerPanel::WindowListReading r;
    r.windows = platform::ws::WindowServer::shared().windowList(platform::ws::kWindowListOnScreenOnly |
                                                                platform::ws::kWindowListExcludeDesktopElements);
    const auto screens = Screen::screens();
    r.primaryScreenHeight = screens.empty() ? 0 : screens.front().frame().height();
    return r;
}

void makePanel(BannerState& s) {
    using namespace FeedbackBannerPanel;
    auto panel = std::make_shared<FeedbackBannerNSPanel>(Rect{0, 0, maxPanelWidth, panelHeight}, kBannerStyle);
    panel->setOpaque(false);
    panel->setBackgroundColor(Color::clear());
    panel->setHasShadow(false);
    panel->setReleasedWhenClosed(false);
    panel->setHidesOnDeactivate(false);
    panel->setBecomesKeyOnlyIfNeeded(true);
    panel->setCollectionBehavior(kBannerCollection);
    panel->animationBehavior = kUtilityAnimation;
    panel->setTitle(Feedback::productName() + " Feedback");
    auto host = std::make_shared<FeedbackFirstMouseHost>(Rect{0, 0, maxPanelWidth, panelHeight});
    host->setAutoresizingMask(autoresize::fill);
    s.view = std::make_shared<FeedbackBannerView>(Rect{0, 0, maxPanelWidth, panelHeight});
    host->addSubview(s.view);
    panel->setContentView(host);
    s.panel = panel;
    FeedbackReporter::shared().addPhaseObserver([] {
        if (auto& v = bannerState().view) v->update();
    });
}

void detach(BannerState& s) {
    if (auto old = s.anchor.lock()) old->removeChildWindow(s.panel);
    s.anchor.reset();
}

// Over the owner's front window, when serving an owner whose windows can be read.
bool placeOverOwner(BannerState& s) {
    const auto owner = FeedbackExternalHost::ownerPID();
    if (!owner) return false;
    const auto reading = s.windowList ? s.windowList() : liveWindowList();
    if (!reading) return false;
    const auto f = FeedbackExternalHost::frontWindowFrame(reading->windows, *owner, reading->primaryScreenHeight);
    if (!f) return false;
    const double width = FeedbackBannerPanel::panelWidth(f->width());
    s.panel->setFrame({f->midX() - width / 2, f->maxY() - kOwnerDrop, width, FeedbackBannerPanel::panelHeight}, true);
    s.view->update();
    detach(s);
    s.panel->setLevel(level::floating);
    s.panel->orderFrontRegardless();
    return true;
}

} // namespace

namespace FeedbackBannerPanel {

double panelWidth(double referenceWidth) {
    return std::clamp(referenceWidth - 24, kMinCapsule, kMaxCapsule) + 2 * shadowSide;
}

void show() {
    auto& s = bannerState();
    if (!s.panel) makePanel(s);
    s.panel->setTitle(Feedback::productName() + " Feedback");
    if (placeOverOwner(s)) return;
    const auto a = anchorWindow();
    double x = 0, width = maxPanelWidth, capsuleTop = 0;
    if (a) {
        const Rect frame = a->frame();
        capsuleTop = frame.minY() + a->contentLayoutRect().maxY() - 6;
        width = panelWidth(frame.width());
        x = frame.midX() - width / 2;
    } else {
        const auto screen = Screen::main();
        const Rect v = screen ? screen->visibleFrame() : Rect{0, 0, 1440, 900};
        capsuleTop = v.maxY() - 8;
        x = v.maxX() - 506;
    }
    s.panel->setFrame({x, capsuleTop + shadowTop - panelHeight, width, panelHeight}, true);
    s.view->update();
    if (auto old = s.anchor.lock(); old && old != a) old->removeChildWindow(s.panel);
    if (!a) {
        s.panel->setLevel(level::status);
        s.anchor.reset();
    } else {
        s.panel->setLevel(a->level());
        if (s.panel->parentWindow() != a) a->addChildWindow(s.panel, WindowOrdering::Above);
        s.anchor = a;
    }
    s.panel->orderFront();
}

void hide() {
    auto& s = bannerState();
    if (!s.panel) return;
    detach(s);
    s.panel->orderOut();
}

std::shared_ptr<Panel> panel() { return bannerState().panel; }
std::shared_ptr<Window> anchor() { return bannerState().anchor.lock(); }

void setWindowListSource(WindowListSource source) { bannerState().windowList = std::move(source); }

} // namespace FeedbackBannerPanel
} // namespace orv
