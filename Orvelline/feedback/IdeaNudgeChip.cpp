#include "Orvelline/feedback/IdeaNudgeChip.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackRewards.hpp"
#include "Orvelline/feedback/IdeaNudge.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/VisualEffectView.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr double kPadX = 16, kPadY = 12, kSpacing = 12, kCorner = 16;

// "Share an idea": a small prominent button in the accent colour.
class ChipShareButton : public ui::Button {
public:
    ChipShareButton() : Button(Rect{}) {
        setTitle("Share an idea");
        setAccessibilityLabel("Share an idea");
        setBordered(false);
        setRefusesFirstResponder(true);
        setFrameSize(pillSize());
    }
    static platform::AttributedString text() {
        platform::TextAttributes a;
        a.font = Font::system(11, FontWeight::Medium);
        a.color = Feedback::accentInk(Feedback::accentColor());
        return platform::AttributedString("Share an idea", a);
    }
    static Size pillSize() {
        const Size t = platform::text::size(text());
        return {std::ceil(t.width) + 16, 20};
    }
    void draw(Context& ctx, const Rect&) override {
        const Rect b = bounds();
        ctx.setFillColor(Feedback::accentColor().withAlpha(isHighlighted() ? 0.85 : 1));
        ctx.fill(Path::roundedRect(b, 5));
        const auto s = text();
        const Size size = platform::text::size(s);
        platform::TextLayout(s).draw(ctx, Point{b.midX() - size.width / 2, b.midY() + size.height / 2});
    }
};

// The chip: the material in a rounded rectangle with a hairline border,
// the title and the reward line, "Share an idea" and the close button.
class IdeaChipView : public ui::View {
public:
    IdeaChipView(std::function<void(bool)> windowChanged) : View(Rect{}), windowChanged_(std::move(windowChanged)) {
        title_ = ui::TextField::label(IdeaNudgeModifier::title);
        title_->setFont(Font::system(11, FontWeight::Semibold));
        line_ = ui::TextField::label("");
        line_->setFont(Font::system(10, FontWeight::Regular));
        line_->setLineBreakMode(platform::LineBreakMode::WordWrap);
        line_->setMaximumNumberOfLines(0);
        line_->setTextColor(Color::secondaryLabel());
        share_ = std::make_shared<ChipShareButton>();
        close_ = std::make_shared<ui::Button>(Rect{0, 0, 16, 16});
        platform::symbols::Configuration c;
        c.pointSize = 10;
        c.weight = FontWeight::Semibold;
        if (auto xmark = platform::symbols::symbol("xmark", c)) {
            close_->setImage(*xmark);
            close_->setImagePosition(ui::ImagePosition::ImageOnly);
        } else {
            close_->setTitle("Not now");
        }
        close_->setBordered(false);
        close_->setRefusesFirstResponder(true);
        close_->setContentTintColor(Color::secondaryLabel());
        close_->setAccessibilityLabel("Not now");
        for (auto v : std::initializer_list<std::shared_ptr<View>>{title_, line_, share_, close_}) addSubview(v);
        refresh(480);
    }
    std::shared_ptr<ui::Button> share() const { return share_; }
    std::shared_ptr<ui::Button> close() const { return close_; }

    // Reads the reward line again and sizes the chip to its content, at most
    // `maxWidth` wide (the reward line wraps).
    void refresh(double maxWidth) {
        const std::string line = Feedback::rewards().copy.settings_line;
        line_->setText(line);
        const Size t = title_->intrinsicContentSize();
        const double chrome = kPadX + kSpacing + share_->frame().width() + kSpacing + 16 + kPadX;
        platform::TextAttributes a;
        a.font = Font::system(10, FontWeight::Regular);
        platform::ParagraphStyle wrap;
        wrap.lineBreak = platform::LineBreakMode::WordWrap;
        const double natural = std::ceil(platform::text::size(platform::AttributedString(line, a)).width);
        const double textW = std::max(t.width, std::min(natural, std::max(120.0, maxWidth - chrome)));
        line_->setPreferredMaxLayoutWidth(textW);
        const Size l{textW, std::ceil(platform::text::size(platform::AttributedString(line, a), textW, wrap).height)};
        const double textH = t.height + 2 + l.height;
        const Size s = share_->frame().size;
        const double h = std::ceil(std::max({textH, s.height, 16.0})) + 2 * kPadY;
        const double w = kPadX + textW + kSpacing + s.width + kSpacing + 16 + kPadX;
        setFrameSize({w, h});
        const double mid = h / 2;
        const double top = mid + textH / 2;
        title_->setFrame({kPadX, top - t.height, std::ceil(t.width), t.height});
        line_->setFrame({kPadX, top - t.height - 2 - l.height, textW, l.height});
        share_->setFrameOrigin({kPadX + textW + kSpacing, mid - s.height / 2});
        close_->setFrame({w - kPadX - 16, mid - 8, 16, 16});
    }
    void draw(Context& ctx, const Rect&) override {
        const Rect b = bounds();
        const Path shape = Path::roundedRect(b, kCorner);
        ctx.setFillColor(ui::VisualEffectView::fill(ui::Material::Popover));
        ctx.fill(shape);
        ctx.setStrokeColor(Color::quaternaryLabel());
        ctx.setLineWidth(1);
        ctx.stroke(Path::roundedRect(b.insetBy(0.5, 0.5), kCorner - 0.5));
    }
    void viewDidMoveToWindow() override {
        if (windowChanged_) windowChanged_(window() != nullptr);
    }

private:
    std::function<void(bool)> windowChanged_;
    std::shared_ptr<ui::TextField> title_, line_;
    std::shared_ptr<ui::Button> share_, close_;
};

} // namespace

IdeaNudgeModifier::IdeaNudgeModifier(std::weak_ptr<ui::View> host) : host_(host), sheet_(host) {}

IdeaNudgeModifier::~IdeaNudgeModifier() {
    cancelTimer();
    if (chip_) {
        auto chip = std::exchange(chip_, nullptr);
        chip->removeFromSuperview();
    }
}

void IdeaNudgeModifier::attach() {
    auto host = host_.lock();
    if (!host) return;
    std::weak_ptr<IdeaNudgeModifier> weakSelf = weak_from_this();
    auto chip = std::make_shared<IdeaChipView>([weakSelf](bool onScreen) {
        if (auto self = weakSelf.lock()) onScreen ? self->hostAppeared() : self->hostDisappeared();
    });
    chip->share()->action = [weakSelf](ui::Control&) {
        if (auto self = weakSelf.lock()) self->shareIdea();
    };
    chip->close()->action = [weakSelf](ui::Control&) {
        if (auto self = weakSelf.lock()) self->notNow();
    };
    chip->setHidden(true);
    chip_ = chip;
    host->addSubview(chip);
    layoutChip();
}

void IdeaNudgeModifier::cancelTimer() {
    if (auto id = std::exchange(timer_, std::nullopt)) platform::MainLoop::cancel(*id);
}

void IdeaNudgeModifier::layoutChip() {
    auto host = host_.lock();
    if (!host || !chip_) return;
    const Rect h = host->bounds();
    static_cast<IdeaChipView&>(*chip_).refresh(h.width() - 2 * kPadX);
    const Size s = chip_->frame().size;
    const double y = host->isFlipped() ? h.maxY() - bottomPadding - s.height : h.minY() + bottomPadding;
    chip_->setFrameOrigin({std::round(h.midX() - s.width / 2), y});
    chip_->setAutoresizingMask(ui::autoresize::minXMargin | ui::autoresize::maxXMargin |
                               (host->isFlipped() ? ui::autoresize::minYMargin : ui::autoresize::maxYMargin));
}

void IdeaNudgeModifier::hostAppeared() {
    cancelTimer();
    (void)IdeaNudge::noteSession(platform::Clock::wall());
    std::weak_ptr<IdeaNudgeModifier> weakSelf = weak_from_this();
    timer_ = platform::MainLoop::postAfter(waitSeconds, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->timer_.reset();
        // The check and the record go together: a second host on screen
        // then finds this show and stays hidden.
        const double now = platform::Clock::wall();
        if (!IdeaNudge::eligible(now)) return;
        IdeaNudge::recordShown(now);
        self->setVisible(true);
        self->timer_ = platform::MainLoop::postAfter(showSeconds, [weakSelf] {
            if (auto s = weakSelf.lock()) {
                s->timer_.reset();
                s->setVisible(false);
            }
        });
    });
}

void IdeaNudgeModifier::hostDisappeared() {
    // A show nobody would see is never recorded.
    cancelTimer();
    setVisible(false);
}

void IdeaNudgeModifier::setVisible(bool on) {
    visible_ = on;
    if (!chip_) return;
    if (on) layoutChip();
    chip_->setHidden(!on);
}

void IdeaNudgeModifier::shareIdea() {
    setVisible(false);
    // No picture, no close action of the host's: the close button ends the sheet.
    sheet_.present(FeedbackIntent::idea, {});
}

void IdeaNudgeModifier::notNow() {
    IdeaNudge::recordDismissal(platform::Clock::wall());
    setVisible(false);
}

std::shared_ptr<IdeaNudgeModifier> feedbackIdeaNudge(const std::shared_ptr<ui::View>& host) {
    auto modifier = std::make_shared<IdeaNudgeModifier>(host);
    // The chip rides in the host: its joining a window is the host's.
    modifier->attach();
    return modifier;
}

} // namespace orv
