// The update card, its panel and primary button, the secondary ink and the
// toast.
#include <cmath>

#include "Orvelline/updater/Experience.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/VisualEffectView.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::Size;

// ---- Colours

Color legible(const Color& fill) {
    auto rgb = fill.srgbComponents();
    if (!rgb) return fill;
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    platform::RGBA c = *rgb;
    for (int step = 0;; ++step) {
        const double l = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
        const double contrast = 1.05 / (l + 0.05);
        if (std::isnan(contrast) || contrast >= 4.6 || step > 39) break;
        c.r *= 0.96;
        c.g *= 0.96;
        c.b *= 0.96;
    }
    return Color::srgb(c.r, c.g, c.b, c.a);
}

namespace QVUpdateInk {
const Color& secondary() {
    static const Color ink = Color::dynamic(Color::white(0.0, 0.66), Color::white(1.0, 0.68));
    return ink;
}
} // namespace QVUpdateInk

// ---- The card panel

QVUpdateCardPanel::QVUpdateCardPanel(Rect contentRect, unsigned styleMask) : ui::Panel(contentRect, styleMask) {
    onCancel = [](ui::Window& w) { static_cast<QVUpdateCardPanel&>(w).cancelOperation(); };
}

void QVUpdateCardPanel::dismissOnce() {
    auto action = std::move(onDismiss);
    onDismiss = nullptr;
    if (action) action();
}

void QVUpdateCardPanel::performClose() {
    dismissOnce();
    if (!isClosed()) close();
}

void QVUpdateCardPanel::cancelOperation() {
    dismissOnce();
    if (!isClosed()) close();
}

bool QVUpdateCardPanel::validatesAction(const std::string& action) const {
    // Command-W stays enabled although the card has no close button.
    return action == "performClose:" || ui::Panel::validatesAction(action);
}

bool QVUpdateCardPanel::performAction(const std::string& action) {
    if (action == "performClose:") {
        performClose();
        return true;
    }
    return ui::Panel::performAction(action);
}

// ---- The card

namespace {

constexpr double kCardWidth = 380;

// The card often shows while another app is in front: its controls act on
// the press that also brings this app forward.
class CardButton : public ui::Button {
public:
    bool acceptsFirstMouse(const ui::Event&) const override { return true; }
};

std::shared_ptr<ui::Button> cardPush(const std::string& title, std::function<void(ui::Control&)> action) {
    auto b = std::make_shared<CardButton>();
    b->setTitle(title);
    b->action = std::move(action);
    b->sizeToFit();
    return b;
}

std::shared_ptr<ui::Button> cardCheckbox(const std::string& title, std::function<void(ui::Control&)> action) {
    auto b = std::make_shared<CardButton>();
    b->setButtonType(ui::ButtonType::Switch);
    b->setBordered(false);
    b->setAlignment(platform::TextAlignment::Left);
    b->setTitle(title);
    b->action = std::move(action);
    b->sizeToFit();
    return b;
}

// The filled capsule with white semibold text.
class PrimaryButton : public CardButton {
public:
    Color fill = Color::controlAccent();
    void draw(platform::Context& ctx, const Rect&) override {
        ctx.setFillColor(legible(fill).withAlpha(isHighlighted() ? 0.8 : 1.0));
        const Rect b = bounds();
        ctx.fill(platform::Path::roundedRect(b, b.size.height / 2));
        platform::TextAttributes a;
        a.font = Font::system(13, FontWeight::Semibold);
        a.color = Color::whiteColor();
        platform::AttributedString text(title(), a);
        platform::TextLayout layout(text);
        const Size s = layout.size();
        ctx.drawText(text, {b.midX() - s.width / 2, b.midY() - s.height / 2});
    }
    Size intrinsicContentSize() const override {
        platform::TextAttributes a;
        a.font = Font::system(13, FontWeight::Semibold);
        const Size s = platform::TextLayout(platform::AttributedString(title(), a)).size();
        return {std::ceil(s.width) + 36, std::ceil(s.height) + 14};
    }
};

std::shared_ptr<ui::TextField> centred(const std::string& text, Font font, Color color, double width) {
    auto label = ui::TextField::wrappingLabel(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setAlignment(platform::TextAlignment::Center);
    label->setPreferredMaxLayoutWidth(width);
    label->setFrameSize({width, label->fittingSize().height});
    return label;
}

std::optional<platform::Image> appIcon() {
    if (auto bundle = QVUpdate::runningBundlePath())
        return platform::Image::readPNG(*bundle + "/Contents/Resources/AppIcon.png");
    return std::nullopt;
}

} // namespace

std::shared_ptr<ui::View> makeUpdateCard(const QVUpdateCardContent& c) {
    const double inner = kCardWidth - 64;
    auto card = std::make_shared<ui::View>();
    card->setFlipped(true);
    card->setIdentifier("qv.update.card.view");
    double y = 28;
    auto stack = [&](const std::shared_ptr<ui::View>& v, double extraAbove = 0) {
        y += extraAbove;
        const Size s = v->frame().size;
        v->setFrameOrigin({(kCardWidth - s.width) / 2, y});
        card->addSubview(v);
        y += s.height + 14;
    };
    if (auto icon = appIcon()) {
        auto view = std::make_shared<ui::ImageView>();
        view->setImage(icon);
        view->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
        view->setFrameSize({64, 64});
        stack(view);
    }
    stack(centred(c.appName + " " + c.version + " is ready", Font::system(20, FontWeight::Semibold), Color::label(),
                  inner));
    stack(centred(c.notes.value_or("Downloaded and verified in the background. One quick relaunch finishes it."),
                  Font::system(12.5), QVUpdateInk::secondary(), inner));
    if (c.linkURL) {
        const std::string url = *c.linkURL;
        auto link = cardPush("See what's new", [url](ui::Control&) { (void)ui::feedback::openURL(url); });
        link->setBordered(false);
        link->setFont(Font::system(12));
        link->setContentTintColor(Color::controlAccent());
        link->sizeToFit();
        stack(link);
    }
    auto silent = cardCheckbox("From now on, update silently even while I'm working", [](ui::Control& control) {
        QVUpdate::setSilentWhenActive(static_cast<ui::Button&>(control).state() == ui::ControlState::On);
    });
    silent->setFont(Font::system(11.5));
    silent->setState(QVUpdate::silentWhenActive() ? ui::ControlState::On : ui::ControlState::Off);
    silent->sizeToFit();
    stack(silent);

    auto now = std::make_shared<PrimaryButton>();
    now->setTitle("Update Now");
    now->fill = c.accent;
    now->keyEquivalent = "\r";
    now->action = [run = c.onUpdateNow](ui::Control&) {
        if (run) run();
    };
    now->setIdentifier("qv.update.card.now");
    now->setFrameSize(now->intrinsicContentSize());
    std::shared_ptr<ui::Button> later;
    if (!c.critical) {
        later = cardPush("Later", [run = c.onLater](ui::Control&) {
            if (run) run();
        });
        later->setIdentifier("qv.update.card.later");
        later->sizeToFit();
    }
    const double rowHeight = std::max(now->frame().size.height, later ? later->frame().size.height : 0.0);
    const double rowWidth = now->frame().size.width + (later ? later->frame().size.width + 12 : 0);
    double x = (kCardWidth - rowWidth) / 2;
    y += 2;
    if (later) {
        later->setFrameOrigin({x, y + (rowHeight - later->frame().size.height) / 2});
        card->addSubview(later);
        x += later->frame().size.width + 12;
    }
    now->setFrameOrigin({x, y + (rowHeight - now->frame().size.height) / 2});
    card->addSubview(now);
    y += rowHeight + 24;
    card->setFrameSize({kCardWidth, y});
    return card;
}

// ---- The toast

namespace QVUpdateToastPanel {

namespace {

std::shared_ptr<ui::Panel> shown;
platform::TimerId timer = 0;

void stopTimer() {
    if (timer) platform::MainLoop::cancel(timer);
    timer = 0;
}

// The toast's view: its background reports the pointer resting on it.
class ToastView : public ui::View {
public:
    void mouseEntered(const ui::Event&) override { hover(true); }
    void mouseExited(const ui::Event&) override { hover(false); }
};

std::shared_ptr<ui::View> makeToast(const std::string& appName, const std::string& version,
                                    const std::optional<std::string>& notesURL) {
    auto view = std::make_shared<ToastView>();
    std::vector<std::shared_ptr<ui::View>> items;
    if (auto icon = appIcon()) {
        auto image = std::make_shared<ui::ImageView>();
        image->setImage(icon);
        image->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
        image->setFrameSize({22, 22});
        items.push_back(image);
    }
    auto title = ui::TextField::label(appName + " updated to " + version);
    title->setFont(Font::system(12, FontWeight::Medium));
    title->sizeToFit();
    items.push_back(title);
    if (notesURL) {
        auto dot = ui::TextField::label("·");
        dot->setFont(Font::system(12));
        dot->setTextColor(QVUpdateInk::secondary());
        dot->sizeToFit();
        items.push_back(dot);
        const std::string url = *notesURL;
        auto link = ui::Button::push("See what's new", [url](ui::Control&) { (void)ui::feedback::openURL(url); });
        link->setBordered(false);
        link->setFont(Font::system(12));
        link->setContentTintColor(Color::controlAccent());
        link->sizeToFit();
        items.push_back(link);
    }
    if (auto mark = platform::symbols::symbol("xmark", 9, FontWeight::Semibold)) {
        auto close = ui::Button::withImage(*mark, [](ui::Control&) { dismiss(); });
        close->setContentTintColor(QVUpdateInk::secondary());
        close->setAccessibilityLabel("Close");
        close->sizeToFit();
        items.push_back(close);
    }
    double height = 0;
    for (const auto& v : items) height = std::max(height, v->frame().size.height);
    double x = 14;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i + 1 == items.size() && items.size() > 1) x += 2; // the close button's extra space
        const Size s = items[i]->frame().size;
        items[i]->setFrameOrigin({x, 10 + (height - s.height) / 2});
        x += s.width + 10;
    }
    const Size size{x - 10 + 14, height + 20};
    auto back = ui::Box::card(Rect{{0, 0}, size}, ui::VisualEffectView::fill(ui::Material::Popover), 10);
    view->setFrameSize(size);
    view->addSubview(back);
    for (const auto& v : items) view->addSubview(v);
    view->addTrackingArea(Rect{{0, 0}, size}, ui::tracking::mouseEnteredAndExited);
    return view;
}

} // namespace

void show(const std::string& appName, const std::string& version, const std::optional<std::string>& notesURL) {
    platform::MainLoop::post([appName, version, notesURL] {
        if (shown) return;
        auto view = makeToast(appName, version, notesURL);
        auto panel = ui::Panel::make(Rect{{0, 0}, view->frame().size}, ui::style::nonactivatingPanel);
        panel->setFloatingPanel(true);
        panel->setLevel(ui::level::status);
        panel->setBackgroundColor(Color::clear());
        panel->setOpaque(false);
        panel->setHasShadow(true);
        panel->setReleasedWhenClosed(false);
        panel->setIdentifier("qv.update.toast");
        panel->setContentView(view);
        if (auto screen = ui::Screen::main()) {
            const Rect visible = screen->visibleFrame();
            const Size s = panel->frame().size;
            panel->setFrameOrigin({visible.maxX() - 24 - s.width, visible.minY() + 24});
        }
        shown = panel;
        panel->orderFrontRegardless();
        scheduleDismiss();
    });
}

void scheduleDismiss() {
    stopTimer();
    timer = platform::MainLoop::schedule(4.0, false, [] {
        timer = 0;
        dismiss();
    });
}

void dismiss() {
    stopTimer();
    if (!shown) return;
    auto panel = std::move(shown);
    shown.reset();
    panel->orderOut();
}

void hover(bool inside) {
    if (!shown) return;
    if (inside) stopTimer();
    else scheduleDismiss();
}

std::shared_ptr<ui::Panel> panel() { return shown; }

} // namespace QVUpdateToastPanel

} // namespace orv
