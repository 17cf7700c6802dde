#include "Orvelline/feedback/FeedbackEntryPoints.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackControls.hpp"
#include "Orvelline/feedback/FeedbackRewards.hpp"
#include "Orvelline/feedback/FeedbackSnapshot.hpp"
#include "Orvelline/feedback/FeedbackView.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// A row of the section: a symbol in the accent colour and the title, left
// aligned across the whole row, pressed anywhere on it.
class FeedbackRowButton : public ui::Button {
public:
    FeedbackRowButton(Rect frame, std::string title, std::string symbol, bool separatorAbove)
        : Button(frame), symbol_(std::move(symbol)), separatorAbove_(separatorAbove) {
        setTitle(title);
        setAccessibilityLabel(title);
        setBordered(false);
        setRefusesFirstResponder(true);
        setAutoresizingMask(ui::autoresize::widthSizable | ui::autoresize::minYMargin);
    }
    void draw(Context& ctx, const Rect&) override {
        const Rect b = bounds();
        if (isHighlighted()) {
            ctx.setFillColor(Color::label().withAlpha(0.06));
            ctx.fillRect(b);
        }
        if (separatorAbove_) {
            ctx.setFillColor(Color::label().withAlpha(0.1));
            ctx.fillRect({PaneFlow::Metrics::cardPadX, b.maxY() - 1, b.width() - 2 * PaneFlow::Metrics::cardPadX, 1});
        }
        const double left = PaneFlow::Metrics::cardPadX;
        platform::symbols::Configuration c;
        c.pointSize = 14;
        c.weight = FontWeight::Regular;
        if (auto image = platform::symbols::symbol(symbol_, c)) {
            const Size s = image->size();
            const Rect r{left + (20 - s.width) / 2, b.midY() - s.height / 2, s.width, s.height};
            drawTinted(ctx, *image, r, Feedback::accentColor());
        }
        platform::TextAttributes a;
        a.font = Font::system(13, FontWeight::Regular);
        a.color = Color::label();
        const platform::AttributedString text(title(), a);
        const Size size = platform::text::size(text);
        platform::TextLayout(text).draw(ctx, Point{left + 30, b.midY() + size.height / 2});
    }

private:
    std::string symbol_;
    bool separatorAbove_;
};

struct SectionRow {
    const char* title;
    const char* symbol;
    FeedbackIntent intent;
};
constexpr SectionRow kSectionRows[] = {
    {"Report a bug", "ladybug", FeedbackIntent::bug},
    {"Share an idea", "lightbulb", FeedbackIntent::idea},
    {"Contact Us", "envelope", FeedbackIntent::praise},
};

} // namespace

// ---- The reward line

Color FeedbackRewardLine::defaultInk() {
    // The primary colour (black, or white in the dark) at 75 %.
    return Color::dynamic(Color::srgb(0, 0, 0, 0.75), Color::srgb(1, 1, 1, 0.75));
}

FeedbackRewardLine::FeedbackRewardLine(std::optional<Color> ink) : ink_(ink ? *ink : defaultInk()) {
    setAccessibilityLabel(text());
}

std::string FeedbackRewardLine::text() { return Feedback::rewards().copy.settings_line; }

namespace {
platform::AttributedString rewardText(const std::string& line, const Color& ink) {
    platform::TextAttributes a;
    a.font = Font::system(FeedbackRewardLine::fontSize, FontWeight::Regular);
    a.color = ink;
    return platform::AttributedString(line, a);
}
platform::ParagraphStyle wrapping() {
    platform::ParagraphStyle style;
    style.lineBreak = platform::LineBreakMode::WordWrap;
    return style;
}
} // namespace

double FeedbackRewardLine::heightFor(double width) {
    return std::ceil(platform::text::size(rewardText(text(), defaultInk()), width, wrapping()).height);
}

void FeedbackRewardLine::draw(Context& ctx, const Rect&) {
    const std::string line = text();
    setAccessibilityLabel(line);
    platform::TextLayout(rewardText(line, ink_), bounds().width(), wrapping()).draw(ctx, Point{0, bounds().maxY()});
}

// ---- One composer sheet

FeedbackComposerSheet::~FeedbackComposerSheet() {
    *alive_ = false;
    close();
}

void FeedbackComposerSheet::capture(std::function<bool()> stillWanted, std::function<void()> then) {
    const uint64_t run = ++run_;
    if (!Feedback::capturesSnapshot()) {
        // No capture: no picture either, never an earlier screen's.
        snapshot_.reset();
        if (stillWanted()) then();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    Feedback::captureSnapshot([this, alive, run, stillWanted = std::move(stillWanted),
                               then = std::move(then)](std::optional<std::string> bytes) {
        if (!alive.lock() || run != run_) return;
        snapshot_ = std::move(bytes);
        if (stillWanted()) then();
    });
}

void FeedbackComposerSheet::present(FeedbackIntent intent, std::function<void()> dismissed) {
    close();
    auto host = host_.lock();
    auto parent = host ? host->windowPtr() : nullptr;
    if (!parent) return;
    auto sheet = ui::Window::make({0, 0, FeedbackView::idealSize.width, FeedbackView::idealSize.height},
                                  ui::style::titled);
    sheet->setReleasedWhenClosed(false);
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<ui::Window> weakSheet = sheet, weakParent = parent;
    // No close action of the host's: the close button ends the sheet.
    auto composer = FeedbackView::make(intent, snapshot_, [weakSheet, weakParent] {
        auto s = weakSheet.lock();
        if (auto p = weakParent.lock(); p && s) p->endSheet(s);
    });
    sheet->setContentView(composer);
    intent_ = intent;
    window_ = sheet;
    composer_ = composer;
    dismissed_ = std::move(dismissed);
    parent->beginSheet(sheet, [this, alive, weakSheet](int) {
        if (alive.lock() && window_ && window_ == weakSheet.lock()) ended();
    });
    if (parent->attachedSheet() != sheet) {
        // The window already shows another sheet.
        window_.reset();
        composer_.reset();
        dismissed_ = nullptr;
    }
}

void FeedbackComposerSheet::close() {
    if (!window_) return;
    dismissed_ = nullptr;
    auto sheet = window_;
    if (auto parent = sheet->sheetParent()) parent->endSheet(sheet);
    if (window_) ended();
}

void FeedbackComposerSheet::ended() {
    auto sheet = std::exchange(window_, nullptr);
    auto composer = std::exchange(composer_, nullptr);
    if (sheet && !sheet->isClosed()) sheet->orderOut();
    // The composer's own close button may be what ended it: both go once
    // that press is over.
    platform::MainLoop::post([sheet, composer] {});
    if (auto done = std::exchange(dismissed_, nullptr)) done();
}

// ---- The settings section

FeedbackSettingsSection::FeedbackSettingsSection(Rect frame) : View(frame) {}

std::shared_ptr<FeedbackSettingsSection> FeedbackSettingsSection::make(double width) {
    auto section = std::make_shared<FeedbackSettingsSection>(Rect{0, 0, width, 1000});
    section->sheet_ = std::make_unique<FeedbackComposerSheet>(section->weak_from_this());
    section->build();
    return section;
}

std::shared_ptr<FeedbackSettingsSection> FeedbackSettingsSection::make(
    std::function<void(std::optional<FeedbackIntent>)> request, double width) {
    auto section = make(width);
    section->external_ = std::move(request);
    return section;
}

void FeedbackSettingsSection::build() {
    PaneFlow flow(*this);
    flow.section("Feedback");
    const double rowHeight = PaneFlow::Metrics::rowPlain;
    const double cardHeight = rowHeight * std::size(kSectionRows);
    auto card = Theme::card({0, 0, flow.contentWidth(), cardHeight});
    card->contentViewMargins = {0, 0};
    card->layout();
    auto content = card->contentView();
    const double w = content ? content->frame().width() : flow.contentWidth();
    const double h = content ? content->frame().height() : cardHeight;
    std::weak_ptr<FeedbackSettingsSection> weakSelf =
        std::static_pointer_cast<FeedbackSettingsSection>(weak_from_this().lock());
    for (size_t i = 0; i < std::size(kSectionRows); ++i) {
        const SectionRow& row = kSectionRows[i];
        auto button = std::make_shared<FeedbackRowButton>(Rect{0, h - rowHeight * double(i + 1), w, rowHeight},
                                                          row.title, row.symbol, i > 0);
        button->action = [weakSelf, intent = row.intent](ui::Control&) {
            if (auto self = weakSelf.lock()) self->open(intent);
        };
        (content ? content : card)->addSubview(button);
    }
    flow.custom(card, cardHeight);
    flow.space(8);
    const double lineWidth = flow.contentWidth() - 8;
    flow.custom(std::make_shared<FeedbackRewardLine>(), FeedbackRewardLine::heightFor(lineWidth), 4);
    const double used = flow.used();
    setFrameSize({frame().width(), used});
}

void FeedbackSettingsSection::open(FeedbackIntent intent) {
    if (external_) {
        // The host presents; no picture is taken here.
        external_(intent);
        return;
    }
    std::weak_ptr<FeedbackSettingsSection> weakSelf =
        std::static_pointer_cast<FeedbackSettingsSection>(weak_from_this().lock());
    sheet_->capture([] { return true; },
                    [weakSelf, intent] {
                        if (auto self = weakSelf.lock()) self->sheet_->present(intent, {});
                    });
}

void FeedbackSettingsSection::viewDidMoveToWindow() {
    if (window()) Feedback::refreshRewards();
}

// ---- The contact row

FeedbackContactUsRow::FeedbackContactUsRow(Rect frame) : View(frame) {}

std::shared_ptr<FeedbackContactUsRow> FeedbackContactUsRow::make(double width) {
    auto row = std::make_shared<FeedbackContactUsRow>(Rect{0, 0, width, height});
    row->sheet_ = std::make_unique<FeedbackComposerSheet>(row->weak_from_this());
    auto button = std::make_shared<FeedbackRowButton>(Rect{0, 0, width, height}, "Contact Us", "envelope", false);
    std::weak_ptr<FeedbackContactUsRow> weakRow = row;
    button->action = [weakRow](ui::Control&) {
        if (auto r = weakRow.lock()) r->press();
    };
    row->addSubview(button);
    return row;
}

void FeedbackContactUsRow::press() {
    std::weak_ptr<FeedbackContactUsRow> weakRow =
        std::static_pointer_cast<FeedbackContactUsRow>(weak_from_this().lock());
    sheet_->capture([] { return true; },
                    [weakRow] {
                        if (auto r = weakRow.lock()) r->sheet_->present(FeedbackIntent::praise, {});
                    });
}

// ---- The presenters

FeedbackSheetPresenter::FeedbackSheetPresenter(std::weak_ptr<ui::View> host, FeedbackIntent intent)
    : intent_(intent), sheet_(std::move(host)) {}

void FeedbackSheetPresenter::setPresented(bool on) {
    if (on == isPresented_) return;
    isPresented_ = on;
    const uint64_t request = ++request_;
    if (!on) {
        sheet_.close();
        return;
    }
    sheet_.capture([this, request] { return request == request_ && isPresented_; },
                   [this] {
                       if (sheet_.isUp()) return;
                       sheet_.present(intent_, [this] {
                           isPresented_ = false;
                           ++request_;
                           if (onPresentedChange) onPresentedChange(false);
                       });
                   });
}

void FeedbackSheetItemPresenter::setItem(std::optional<FeedbackIntent> item) {
    if (item == item_) return;
    item_ = item;
    const uint64_t request = ++request_;
    if (!item) {
        sheet_.close();
        return;
    }
    const FeedbackIntent asked = *item;
    sheet_.capture([this, request, asked] { return request == request_ && item_ == asked; },
                   [this, asked] {
                       if (sheet_.intent() == asked) return;
                       sheet_.present(asked, [this] {
                           item_.reset();
                           ++request_;
                           if (onItemChange) onItemChange(std::nullopt);
                       });
                   });
}

std::shared_ptr<FeedbackSheetPresenter> feedbackSheet(const std::shared_ptr<ui::View>& host, FeedbackIntent intent) {
    return std::make_shared<FeedbackSheetPresenter>(host, intent);
}

std::shared_ptr<FeedbackSheetItemPresenter> feedbackSheet(const std::shared_ptr<ui::View>& host) {
    return std::make_shared<FeedbackSheetItemPresenter>(host);
}

} // namespace orv
