#include "QVMenuKit/Preview.hpp"

#include <algorithm>
#include <cmath>

#include "QVMenuKit/MenuList.hpp"
#include "QVMenuKit/MenuPicker.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::Size;
using platform::ui::View;

QVPreviewStyled::QVPreviewStyled(bool live, Builder content) : live(live), builder_(std::move(content)) {
    environment.qvStaticRender = !live;
    environment.colorSchemeContrast = ColorSchemeContrast::Standard;
}

void QVPreviewStyled::ensure() const {
    // Built against the hosts above; rebuilt when moved under another one.
    if (content_ && builtUnder_ == superview()) return;
    const QVEnvironmentValues env = qvEnvironment(*this);
    auto self = const_cast<QVPreviewStyled*>(this);
    if (content_) content_->removeFromSuperview();
    content_ = builder_ ? builder_(env.qvMenuStyle, env.colorScheme) : std::make_shared<View>();
    builtUnder_ = superview();
    self->addSubview(content_);
    content_->setFrame(Rect({0, 0}, content_->fittingSize()));
}

View* QVPreviewStyled::content() const {
    ensure();
    return content_.get();
}

Size QVPreviewStyled::intrinsicContentSize() const {
    ensure();
    return content_->fittingSize();
}

void QVPreviewStyled::layout() {
    ensure();
    content_->setFrame(bounds());
    content_->layoutSubtreeIfNeeded();
    QVEnvironmentHost::layout();
}

void QVPreviewStyled::viewDidMoveToSuperview() {
    if (content_ && builtUnder_ != superview()) {
        ensure();
        setNeedsLayout();
    }
}

namespace {

// Children at fixed sizes, stacked top to bottom, leading-aligned.
class Stack : public View {
public:
    Stack(std::vector<std::pair<std::shared_ptr<View>, Size>> items, double spacing, double padH = 0, double padTop = 0)
        : View(Rect{}), items_(std::move(items)), spacing_(spacing), padH_(padH), padTop_(padTop) {
        setFlipped(true);
        for (auto& [v, s] : items_) addSubview(v);
    }
    Size intrinsicContentSize() const override {
        double w = 0, h = padTop_;
        for (size_t i = 0; i < items_.size(); ++i) {
            w = std::max(w, items_[i].second.width);
            h += items_[i].second.height + (i ? spacing_ : 0);
        }
        return {w + 2 * padH_, h};
    }
    void layout() override {
        double y = padTop_;
        for (auto& [v, s] : items_) {
            v->setFrame(Rect(padH_, y, s.width, s.height));
            v->layoutSubtreeIfNeeded();
            y += s.height + spacing_;
        }
    }

private:
    std::vector<std::pair<std::shared_ptr<View>, Size>> items_;
    double spacing_, padH_, padTop_;
};

// The panel form: padded 6, made `width` wide (padding included) when
// given, on the kit's popup surface.
std::pair<std::shared_ptr<View>, Size> panelForm(std::shared_ptr<View> control, Size controlSize,
                                                 std::optional<double> width, const QVMenuStyle& style,
                                                 ColorScheme scheme) {
    auto surface = std::make_shared<QVPanelSurface>(QVResolved{style.theme(scheme), style.material, false}, false);
    surface->setFlipped(true);
    surface->setContent(std::move(control), 6);
    const double w = width ? *width : controlSize.width + 12;
    return {surface, Size{w, controlSize.height + 12}};
}

// A heading over a sheet control.
std::shared_ptr<View> heading(const std::string& text, const QVMenuTheme& t) {
    auto v = std::make_shared<View>(Rect{});
    v->setFlipped(true);
    v->setAccessibilityLabel(text);
    platform::TextAttributes a;
    a.font = Font::system(13, FontWeight::Semibold);
    a.color = t.muted;
    const Size s = platform::TextLayout(platform::AttributedString(text, a)).size();
    v->setFrameSize({std::ceil(s.width) + 24, std::ceil(s.height) + 14});
    v->drawHandler = [text, a](View&, Context& ctx) {
        platform::TextLayout(platform::AttributedString(text, a)).draw(ctx, {12, 14});
    };
    return v;
}

Size fitted(const std::shared_ptr<View>& v) {
    Size s = v->fittingSize();
    return {std::ceil(s.width), std::ceil(s.height)};
}

std::shared_ptr<QVMenuListView> listOf(const std::string& label, std::vector<QVMenuOption<size_t>> options,
                                       std::optional<size_t> selection, bool sheet, std::optional<std::string> query,
                                       std::optional<size_t> highlight) {
    QVMenuListView::Config c;
    c.options = std::move(options);
    c.selection = selection;
    c.label = label;
    c.sheet = sheet;
    c.searchThreshold = 12;
    c.previewQuery = std::move(query);
    c.previewHighlight = highlight;
    c.onPick = [](size_t) {};
    c.onCancel = [] {};
    return std::make_shared<QVMenuListView>(std::move(c));
}

std::shared_ptr<QVActionList> actionList(std::vector<QVMenuSection> sections, bool sheet,
                                         std::optional<std::string> highlight) {
    return std::make_shared<QVActionList>(
        std::move(sections), sheet, [](const QVMenuAction&) {}, [] {}, std::move(highlight));
}

// The dim page with a card centred over it, 32 pt in at the least; the
// card is measured once it sits under the style's host.
class DimmedPage : public QVDialogBackdrop {
public:
    explicit DimmedPage(std::shared_ptr<QVDialogCard> card) : card_(std::move(card)) {
        setFlipped(true);
        addSubview(card_);
    }
    void layout() override {
        const Size page = bounds().size;
        const double w = std::min(QVDialogCard::maxWidth, std::max(0.0, page.width - 64));
        const double h = std::min(card_->heightFor(w), std::max(0.0, page.height - 64));
        card_->setFrame(Rect((page.width - w) / 2, (page.height - h) / 2, w, h));
        card_->layout();
    }

private:
    std::shared_ptr<QVDialogCard> card_;
};

} // namespace

namespace QVMenuKitPreview {

std::shared_ptr<QVPreviewStyled> menuPositions(const std::string& label, std::vector<QVMenuOption<size_t>> options,
                                               std::optional<size_t> selection, std::optional<size_t> highlight,
                                               std::optional<std::string> query, double width, bool live) {
    return std::make_shared<QVPreviewStyled>(live, [=](const QVMenuStyle& style, ColorScheme scheme) {
        const std::string shown = selection && *selection < options.size() ? options[*selection].label : label;
        auto face = std::make_shared<QVFieldFace>(shown, false, std::nullopt, QVGlyph::chevronDown, true);
        const double faceH = face->intrinsicContentSize().height;
        auto list = listOf(label, options, selection, false, query, highlight);
        const double listW = std::max(width, 220.0);
        list->setFrameSize({listW - 12, 10});
        const Size ls = list->intrinsicContentSize();
        auto panel = panelForm(list, {listW - 12, std::ceil(ls.height)}, listW, style, scheme);
        return std::make_shared<Stack>(
            std::vector<std::pair<std::shared_ptr<View>, Size>>{{face, {width, faceH}}, panel}, 6);
    });
}

std::shared_ptr<QVPreviewStyled> calendar(QVDateComponents components, double selection, double today,
                                          const Calendar& calendar, int step) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle& style, ColorScheme scheme) {
        const bool both = components == QVDateComponents::dateTime;
        std::string text = QVTime::formatDate(selection, calendar);
        if (both) {
            const int m = calendar.component(platform::intl::CalendarField::hour, selection).value_or(0) * 60 +
                          calendar.component(platform::intl::CalendarField::minute, selection).value_or(0);
            text += " \u00b7 " + QVTime::format(m);
        }
        auto face = std::make_shared<QVFieldFace>(text, false, QVGlyph::calendar, std::nullopt, true);
        const double faceH = face->intrinsicContentSize().height;
        QVDatePopup::Inputs in;
        in.components = components;
        in.value = selection;
        in.calendar = calendar;
        in.step = step;
        in.allowsClear = true;
        in.stage = std::make_shared<QVDateStage>();
        in.commit = [](std::optional<double>) {};
        in.cancel = [] {};
        in.now = today;
        in.lo = both ? 960 : 0;
        in.hi = both ? 1200 : 1439;
        auto popup = std::make_shared<QVDatePopup>(std::move(in));
        auto panel = panelForm(popup, fitted(popup), std::nullopt, style, scheme);
        return std::make_shared<Stack>(
            std::vector<std::pair<std::shared_ptr<View>, Size>>{{face, {both ? 300.0 : 260.0, faceH}}, panel}, 6);
    });
}

std::shared_ptr<QVPreviewStyled> sheetCalendar(double selection, double today, const Calendar& calendar,
                                               const std::string& title) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle& style, ColorScheme scheme) {
        auto head = heading(title, style.theme(scheme));
        QVCalendarView::Inputs in;
        in.selection = selection;
        in.calendar = calendar;
        in.showsClear = true;
        in.onPick = [](double) {};
        in.onClear = [] {};
        in.onCancel = [] {};
        in.now = today;
        in.fixedWidth = false;
        auto cal = std::make_shared<QVCalendarView>(std::move(in));
        const Size cs = fitted(cal);
        return std::make_shared<Stack>(
            std::vector<std::pair<std::shared_ptr<View>, Size>>{{head, head->frame().size},
                                                                {cal, {std::max(cs.width, 300.0), cs.height}}},
            4, 10);
    });
}

std::shared_ptr<QVPreviewStyled> actions(std::vector<QVMenuSection> sections, const std::string& button,
                                         std::optional<std::string> highlight) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle& style, ColorScheme scheme) {
        auto face = std::make_shared<QVFieldFace>(button, false, std::nullopt, QVGlyph::chevronDown, true);
        const double faceH = face->intrinsicContentSize().height;
        auto list = actionList(sections, false, highlight);
        auto panel = panelForm(list, {238, list->heightFor(238)}, 250, style, scheme);
        return std::make_shared<Stack>(
            std::vector<std::pair<std::shared_ptr<View>, Size>>{{face, {120, faceH}}, panel}, 6);
    });
}

std::shared_ptr<QVPreviewStyled> contextMenu(std::vector<QVMenuSection> sections, std::optional<std::string> title,
                                             bool drilled, std::optional<std::string> highlight) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle& style, ColorScheme scheme) {
        const QVMenuTheme& t = style.theme(scheme);
        std::vector<std::pair<std::shared_ptr<View>, Size>> items;
        const double inner = 340 - 12;
        if (title) {
            auto row = std::make_shared<View>(Rect{});
            row->setFlipped(true);
            row->setAccessibilityLabel(*title);
            platform::TextAttributes a;
            a.font = Font::system(13, FontWeight::Semibold);
            a.color = t.ink;
            const double h = std::ceil(platform::TextLayout(platform::AttributedString(*title, a)).size().height);
            const Color muted = t.muted;
            const std::string text = *title;
            row->drawHandler = [=](View& v, Context& ctx) {
                double x = 12;
                if (drilled) {
                    platform::symbols::Configuration config;
                    config.pointSize = 12;
                    config.weight = FontWeight::Semibold;
                    config.paletteColor = muted;
                    if (auto tinted = platform::symbols::symbol("chevron.left", config)) {
                        const Size s = tinted->size();
                        tinted->drawIn(ctx, Rect(x, 6 + (h - s.height) / 2, s.width, s.height));
                        x += s.width + 6;
                    }
                }
                platform::ParagraphStyle ps;
                ps.lineBreak = platform::LineBreakMode::TruncateTail;
                ps.maximumLines = 1;
                platform::TextLayout(platform::AttributedString(text, a), std::max(1.0, v.bounds().width() - x - 12), ps)
                    .draw(ctx, {x, 6});
            };
            items.push_back({row, {inner, h + 8}});
        }
        auto list = actionList(sections, false, highlight);
        items.push_back({list, {inner, list->heightFor(inner)}});
        auto stack = std::make_shared<Stack>(items, 4);
        auto panel = panelForm(stack, fitted(stack), 340, style, scheme);
        panel.first->setFrameSize(panel.second);
        return panel.first;
    });
}

std::shared_ptr<QVPreviewStyled> dialog(const QVDialogContent& content, Size page) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle&, ColorScheme) -> std::shared_ptr<View> {
        auto backdrop = std::make_shared<DimmedPage>(
            std::make_shared<QVDialogCard>(content, [](QVDialogResult) {}));
        backdrop->setFrameSize(page);
        return backdrop;
    });
}

std::shared_ptr<QVPreviewStyled> sheetMenuPositions(const std::string& label, std::vector<QVMenuOption<size_t>> options,
                                                    std::optional<size_t> selection) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle& style, ColorScheme scheme) {
        auto head = heading(label, style.theme(scheme));
        auto list = listOf(label, options, selection, true, std::nullopt, std::nullopt);
        const Size ls = fitted(list);
        const double w = std::max(ls.width, 300.0);
        return std::make_shared<Stack>(
            std::vector<std::pair<std::shared_ptr<View>, Size>>{{head, head->frame().size}, {list, {w, ls.height}}}, 4,
            10);
    });
}

std::shared_ptr<QVPreviewStyled> sheetActions(std::vector<QVMenuSection> sections, const std::string& title) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle& style, ColorScheme scheme) {
        auto head = heading(title, style.theme(scheme));
        auto list = actionList(sections, true, std::nullopt);
        const double w = std::max(fitted(list).width, 300.0);
        return std::make_shared<Stack>(
            std::vector<std::pair<std::shared_ptr<View>, Size>>{{head, head->frame().size},
                                                                {list, {w, list->heightFor(w)}}},
            4, 10);
    });
}

std::shared_ptr<QVPreviewStyled> dialogCard(const QVDialogContent& content) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle&, ColorScheme) -> std::shared_ptr<View> {
        auto card = std::make_shared<QVDialogCard>(content, [](QVDialogResult) {});
        card->setFrameSize({QVDialogCard::maxWidth, 0}); // its height follows from the width
        return card;
    });
}

std::shared_ptr<QVPreviewStyled> field(const std::string& text, bool placeholder, bool date, bool time) {
    return std::make_shared<QVPreviewStyled>(false, [=](const QVMenuStyle&, ColorScheme) -> std::shared_ptr<View> {
        std::optional<QVGlyph> leading;
        if (date)
            leading = QVGlyph::calendar;
        else if (time)
            leading = QVGlyph::clock;
        std::optional<QVGlyph> trailing;
        if (!date && !time) trailing = QVGlyph::chevronDown;
        auto face = std::make_shared<QVFieldFace>(text, placeholder, leading, trailing, false, false, false);
        face->setFrameSize(face->intrinsicContentSize());
        return face;
    });
}

} // namespace QVMenuKitPreview

} // namespace orv
