#include "Orvelline/system/PresencePicker.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Rect;
using platform::Size;
namespace ui = platform::ui;

namespace PresenceContrast {

namespace {
// The threshold of the older sRGB formula, kept as it was chosen.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
} // namespace

double luminance(double r, double g, double b) { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

double ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

bool whiteWins(double l) { return ratio(l, 0) <= ratio(1, l); }

platform::Color labelOn(const platform::Color& fill) {
    const auto rgba = fill.srgbComponents();
    if (!rgba) return platform::Color::whiteColor();
    return whiteWins(luminance(rgba->r, rgba->g, rgba->b)) ? platform::Color::whiteColor() : platform::Color::black();
}

} // namespace PresenceContrast

namespace {

constexpr double kSpacing = 8;
constexpr double kTrackInset = 3;
constexpr double kSegmentGap = 2;
constexpr double kSegmentPadding = 6;
// Inside the track's inset, so it never covers the chosen segment.
constexpr double kFocusRingWidth = 2.5;

platform::AttributedString styled(const std::string& text, const platform::Font& font, const platform::Color& color) {
    platform::TextAttributes a;
    a.font = font;
    a.color = color;
    return platform::AttributedString(text, a);
}

platform::Font titleFont() { return Theme::ui(13, platform::FontWeight::Semibold); }
platform::Font captionFont() { return Theme::ui(11); }
platform::Font segmentFont(bool selected) {
    return Theme::ui(12, selected ? platform::FontWeight::Semibold : platform::FontWeight::Regular);
}

double lineHeight(const platform::Font& font) { return std::ceil(platform::text::size(styled("Ag", font, {})).height); }

double segmentHeight() { return kSegmentPadding + lineHeight(segmentFont(true)) + kSegmentPadding; }
double trackHeight() { return kTrackInset + segmentHeight() + kTrackInset; }

class SegmentView : public ui::View {
public:
    SegmentView(PresenceChoice choice, const AppPresencePicker& picker) : choice_(choice), picker_(picker) {
        setFlipped(true);
        setAccessibilityRole("AXRadioButton");
        setAccessibilityLabel(title(choice));
    }
    bool selected() const { return AppPresence::shared().choice() == choice_; }
    std::string accessibilityValue() const override { return selected() ? "1" : "0"; }
    // Choosing the current choice again changes nothing. The track becomes
    // the key view, so the arrow keys go on from there.
    bool mouseDown(const ui::Event&) override {
        if (auto* w = window(); w && superview()) (void)w->makeFirstResponder(superview());
        AppPresence::shared().set(choice_);
        return true;
    }
    void draw(platform::Context& ctx, const Rect&) override {
        const auto& o = picker_.options();
        const bool on = selected();
        if (on) {
            ctx.setFillColor(o.accent);
            ctx.fill(platform::Path::roundedRect(bounds(), 7));
        }
        const platform::Color ink =
            on ? o.selectedLabel.value_or(PresenceContrast::labelOn(o.accent)) : platform::Color::label();
        platform::ParagraphStyle style;
        style.alignment = platform::TextAlignment::Center;
        style.lineBreak = platform::LineBreakMode::TruncateTail;
        style.maximumLines = 1;
        const platform::TextLayout line(styled(title(choice_), segmentFont(on), ink), bounds().width(), style);
        line.draw(ctx, {0, kSegmentPadding});
    }

private:
    PresenceChoice choice_;
    const AppPresencePicker& picker_;
};

class TrackView : public ui::View {
public:
    TrackView(AppPresencePicker& picker) : picker_(picker) {
        setFlipped(true);
        setAccessibilityRole("AXRadioGroup");
    }
    bool acceptsFirstResponder() const override { return true; }
    // A click on the track between the segments makes it the key view too.
    bool mouseDown(const ui::Event&) override {
        if (auto* w = window()) (void)w->makeFirstResponder(this);
        return true;
    }
    bool keyDown(const ui::Event& e) override {
        if (e.keyCode == ui::keycode::leftArrow) {
            picker_.step(-1);
            return true;
        }
        if (e.keyCode == ui::keycode::rightArrow) {
            picker_.step(1);
            return true;
        }
        return View::keyDown(e);
    }
    bool becomeFirstResponder() override {
        setNeedsDisplay();
        return true;
    }
    bool resignFirstResponder() override {
        setNeedsDisplay();
        return true;
    }
    std::string accessibilityValue() const override { return title(AppPresence::shared().choice()); }
    void draw(platform::Context& ctx, const Rect&) override {
        ctx.setFillColor(picker_.options().ground);
        ctx.fill(platform::Path::roundedRect(bounds(), 9));
        // The focus ring, as other controls show it, while the arrow keys
        // reach the picker.
        const auto* w = window();
        if (w && w->isKey() && isFirstResponder()) {
            ctx.setStrokeColor(picker_.options().accent.withAlpha(0.6));
            ctx.setLineWidth(kFocusRingWidth);
            ctx.stroke(platform::Path::roundedRect(bounds().insetBy(kFocusRingWidth / 2, kFocusRingWidth / 2),
                                                   9 - kFocusRingWidth / 2));
        }
    }

private:
    AppPresencePicker& picker_;
};

} // namespace

std::shared_ptr<AppPresencePicker> AppPresencePicker::make(Options options) {
    return std::make_shared<AppPresencePicker>(std::move(options));
}

AppPresencePicker::AppPresencePicker(Options options) : options_(std::move(options)) {
    setFlipped(true);
    track_ = std::make_shared<TrackView>(*this);
    track_->setAccessibilityLabel(options_.label);
    for (PresenceChoice c : allPresenceChoices) track_->addSubview(std::make_shared<SegmentView>(c, *this));
    addSubview(track_);
    // Redrawn when the choice changes anywhere (the menus, another picker).
    changed_ = platform::NotificationCenter::defaultCenter().addObserver(
        appPresenceChangedNotice, platform::Delivery::PostingThread, [this](const platform::Notification&) { choiceChanged(); });
}

AppPresencePicker::~AppPresencePicker() { platform::NotificationCenter::defaultCenter().removeObserver(changed_); }

std::string AppPresencePicker::captionAfterName(PresenceChoice choice) {
    return choice == PresenceChoice::menuBar
               ? " lives in the menu bar. It shows in the Dock and Command-Tab while one of its windows is open."
               : " stays in the Dock and Command-Tab all the time, with no menu-bar item.";
}

std::string AppPresencePicker::caption() const {
    const auto& presence = AppPresence::shared();
    return presence.appName + captionAfterName(presence.choice());
}

void AppPresencePicker::step(int delta) {
    const int n = int(allPresenceChoices.size());
    const int at = int(AppPresence::shared().choice());
    AppPresence::shared().set(allPresenceChoices[size_t(((at + delta) % n + n) % n)]);
}

double AppPresencePicker::heightFor(double width) const {
    double h = lineHeight(titleFont()) + kSpacing + trackHeight();
    if (options_.showsCaption)
        h += kSpacing + std::ceil(platform::text::size(styled(caption(), captionFont(), options_.captionColor), width).height);
    return h;
}

Size AppPresencePicker::intrinsicContentSize() const { return {-1, heightFor(frame().width())}; }

ui::View* AppPresencePicker::segment(PresenceChoice choice) const {
    const auto& segments = track_->subviews();
    const size_t i = size_t(choice);
    return i < segments.size() ? segments[i].get() : nullptr;
}

void AppPresencePicker::layout() {
    const double w = bounds().width();
    track_->setFrame({0, lineHeight(titleFont()) + kSpacing, w, trackHeight()});
    const auto& segments = track_->subviews();
    const double n = double(segments.size());
    const double inner = std::max(0.0, w - 2 * kTrackInset - kSegmentGap * (n - 1));
    const double each = inner / n;
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i]->setFrame({kTrackInset + double(i) * (each + kSegmentGap), kTrackInset, each, segmentHeight()});
}

void AppPresencePicker::draw(platform::Context& ctx, const Rect&) {
    const double w = bounds().width();
    platform::ParagraphStyle one;
    one.lineBreak = platform::LineBreakMode::TruncateTail;
    one.maximumLines = 1;
    platform::TextLayout(styled(options_.label, titleFont(), platform::Color::label()), w, one).draw(ctx, {0, 0});
    if (options_.showsCaption)
        platform::TextLayout(styled(caption(), captionFont(), options_.captionColor), w)
            .draw(ctx, {0, track_->frame().maxY() + kSpacing});
}

void AppPresencePicker::choiceChanged() {
    setNeedsLayout();
    setNeedsDisplay();
    for (const auto& s : track_->subviews()) s->setNeedsDisplay();
    track_->setNeedsDisplay();
}

namespace {

// The picker inset 4 points on the left and right, as a hosted view.
class PresencePickerHostingView : public ui::View {
public:
    explicit PresencePickerHostingView(std::shared_ptr<AppPresencePicker> picker) : picker_(std::move(picker)) {
        setFlipped(true);
        addSubview(picker_);
    }
    void layout() override { picker_->setFrame({4, 0, std::max(0.0, bounds().width() - 8), bounds().height()}); }
    Size intrinsicContentSize() const override {
        return {-1, picker_->heightFor(std::max(0.0, frame().width() - 8))};
    }

private:
    std::shared_ptr<AppPresencePicker> picker_;
};

} // namespace

std::shared_ptr<ui::View> appPresencePickerView() {
    AppPresencePicker::Options o;
    o.accent = Theme::gold();
    o.label = "Menu bar item or Dock tile";
    o.selectedLabel = presenceOnGold;
    return std::make_shared<PresencePickerHostingView>(AppPresencePicker::make(std::move(o)));
}

} // namespace orv
