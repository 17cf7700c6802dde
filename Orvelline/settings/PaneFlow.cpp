#include "Orvelline/settings/PaneFlow.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;
using M = PaneFlow::Metrics;
static_assert(M::cardPadX == SettingsKit::cardPadX, "boards pad their strips as Settings pads its cards");

namespace {

// Keeps its distance from the top and follows the width.
constexpr unsigned kBlockMask = ui::autoresize::widthSizable | ui::autoresize::minYMargin;
constexpr double kLegacyCanvas = 1600;

// The label's fitting height at `width`, in whole points. It wraps inside its
// text inset, where the label also draws, so the one layout serves both; the
// text's own height at the full width is never taller.
double wrappedHeight(ui::TextField& label, double width) {
    label.setPreferredMaxLayoutWidth(width);
    return std::ceil(label.fittingSize().height);
}

// A one-line label as `TextField::label` makes it, left unsized: its frame is
// set where it is placed, so measuring it in the default font would be wasted.
std::shared_ptr<ui::TextField> unsizedLabel(const std::string& text) {
    auto label = std::make_shared<ui::TextField>();
    label->setText(text);
    return label;
}

std::shared_ptr<ui::TextField> subtitleLabel(const std::string& text) {
    auto label = Theme::blurbToPlace(text);
    label->setFont(Theme::ui(11.5));
    return label;
}

double subtitleHeight(const std::string& text, double width) {
    auto label = subtitleLabel(text);
    return wrappedHeight(*label, width) + 3;
}

double noteHeight(const std::string& prose, double width) {
    return PaneFlow::textHeight(prose, width) + 2 * M::notePadY;
}

// A control keeps its size but is at least a switch's.
platform::Size controlSize(const ui::View& control) {
    return {std::max(38.0, control.frame().width()), std::max(22.0, control.frame().height())};
}

// What the text column leaves for the control: 58 for a switch or less.
double controlReserve(const PaneRow& row) { return row.control ? controlSize(*row.control).width + 20 : 0; }

double rowHeight(const PaneRow& row, double textWidth) {
    if (row.isNote) return noteHeight(row.title, textWidth);
    if (!row.subtitle) return M::rowPlain;
    return std::max(M::rowWithSubtitle, subtitleHeight(*row.subtitle, textWidth - controlReserve(row)) + 44);
}

// Styled as `Theme::title` but at `size`.
std::shared_ptr<ui::TextField> titleLabel(const std::string& text, double size) {
    auto label = unsizedLabel(text);
    label->setFont(Theme::serif(size, platform::FontWeight::Medium));
    label->setTextColor(platform::Color::label());
    return label;
}

void fillRow(ui::View& view, const PaneRow& row, double textWidth, bool separator) {
    const double h = view.frame().height();
    const double g = view.frame().width();
    if (separator) view.addSubview(ui::Box::separator({M::cardPadX, h - 1, textWidth, 1}));
    if (row.isNote) {
        auto prose = Theme::blurbToPlace(row.title);
        prose->setFrame({M::cardPadX, M::notePadY, textWidth, h - 2 * M::notePadY});
        view.addSubview(prose);
    } else {
        const double column = textWidth - controlReserve(row);
        const double subH = row.subtitle ? std::max(16.0, subtitleHeight(*row.subtitle, column)) : 0;
        const double block = row.subtitle ? subH + 20 : 18;
        const double bottom = (h - block) / 2;
        auto title = unsizedLabel(row.title);
        title->setFont(Theme::ui(13));
        title->setTextColor(platform::Color::label());
        title->setLineBreakMode(platform::LineBreakMode::TruncateTail);
        title->setFrame({M::cardPadX, bottom + block - 18, column, 18});
        view.addSubview(title);
        if (row.subtitle) {
            auto sub = subtitleLabel(*row.subtitle);
            if (row.subtitleID) sub->setIdentifier(*row.subtitleID);
            sub->setFrame({M::cardPadX, bottom, column, subH});
            view.addSubview(sub);
        }
    }
    if (row.control) {
        // A screen reader names an unlabelled control by its row.
        const auto* button = dynamic_cast<const ui::Button*>(row.control.get());
        const bool titled = button && !button->title().empty() && !dynamic_cast<const HelpDot*>(button);
        if (row.control->accessibilityLabel().empty() && !row.isNote && !titled)
            row.control->setAccessibilityLabel(row.title);
        const platform::Size size = controlSize(*row.control);
        row.control->setFrame({g - M::cardPadX - size.width, (h - size.height) / 2, size.width, size.height});
        row.control->setAutoresizingMask(ui::autoresize::minXMargin);
        view.addSubview(row.control);
    }
}

} // namespace

PaneRow::PaneRow(std::string title, std::optional<std::string> subtitle, std::shared_ptr<ui::View> control)
    : title(std::move(title)), subtitle(std::move(subtitle)), control(std::move(control)) {}

PaneRow PaneRow::note(std::string prose) {
    PaneRow row(std::move(prose));
    row.isNote = true;
    return row;
}

PaneFlow::PaneFlow(ui::View& host) : host(host), top(host.bounds().height()), width(host.bounds().width()) {}

void PaneFlow::place(const std::shared_ptr<ui::View>& view, double x, double w, double h) {
    view->setFrame({x, top - down - h, w, h});
    view->setAutoresizingMask(kBlockMask);
    host.addSubview(view);
    down += h;
}

void PaneFlow::hero(const std::string& symbol, const std::string& title, const std::string& subtitle) {
    space(M::topMargin);
    auto card = Theme::card({0, 0, contentWidth(), M::heroHeight});
    card->contentViewMargins = {0, 0};
    place(card, margin, contentWidth(), M::heroHeight);
    card->layout();
    auto content = card->contentView();
    const double w = content ? content->frame().width() : contentWidth();

    platform::symbols::Configuration look;
    look.pointSize = 28;
    look.weight = platform::FontWeight::Regular;
    auto glyph = std::make_shared<ui::ImageView>(Rect{M::cardPadX, 26, M::heroGlyph, M::heroGlyph});
    if (auto image = platform::symbols::symbol(symbol, look, title)) glyph->setImage(*image);
    glyph->setContentTintColor(Theme::gold());
    glyph->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    glyph->setAccessibilityLabel(title);
    content->addSubview(glyph);

    auto sub = Theme::blurbToPlace(subtitle);
    sub->setFrame({76, 19, w - 94, 18});
    sub->setAutoresizingMask(ui::autoresize::widthSizable);
    content->addSubview(sub);

    auto head = titleLabel(title, 26);
    head->setFrame({76, 39, w - 94, 34});
    head->setAutoresizingMask(ui::autoresize::widthSizable);
    content->addSubview(head);
}

void PaneFlow::heroHealth(const std::string& title, const std::string& line, double fraction, int pending,
                          bool unknown, std::function<void()> tidy) {
    space(M::topMargin);
    auto card = Theme::card({0, 0, contentWidth(), M::heroHeight});
    card->contentViewMargins = {0, 0};
    card->layout();
    auto content = card->contentView();
    const double w = content ? content->frame().width() : contentWidth();

    auto ring = std::make_shared<HealthRing>(fraction, pending, unknown, 44);
    ring->setFrameOrigin({M::cardPadX, 24});
    content->addSubview(ring);

    double right = w - M::cardPadX;
    if (pending > 0 && tidy) {
        auto button = ui::Button::push("Tidy my bar\u2026", [tidy = std::move(tidy)](ui::Control&) { tidy(); });
        button->sizeToFit();
        const double bw = button->frame().width() + 8;
        button->setFrame({w - M::cardPadX - bw - 8, 32, bw, 28});
        button->setAutoresizingMask(ui::autoresize::minXMargin);
        button->setToolTip("Opens your bar as a panel and walks the remaining Command-drags one at a time, with each "
                           "move pictured.");
        content->addSubview(button);
        right = button->frame().minX() - 12;
    }
    const double x = M::cardPadX + 44 + M::cardPadX;
    auto sub = Theme::blurbToPlace(line);
    sub->setTextColor(platform::Color::secondaryLabel());
    sub->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    sub->setFrame({x, 19, std::max(0.0, right - x), 18});
    content->addSubview(sub);
    auto head = titleLabel(title, 26);
    head->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    head->setFrame({x, 39, std::max(0.0, right - x), 34});
    content->addSubview(head);
    custom(card, M::heroHeight, 0);
}

void PaneFlow::section(const std::string& text) {
    space(M::sectionAbove);
    auto label = Theme::sectionLabel(text);
    label->setFrame({32, top - down - M::sectionLabelH, contentWidth() - 8, M::sectionLabelH});
    label->setAutoresizingMask(kBlockMask);
    host.addSubview(label);
    space(M::sectionLabelH + M::sectionBelow);
}

void PaneFlow::blurb(const std::string& text, double indent) {
    space(M::afterCard);
    const double w = contentWidth() - indent - 4;
    auto label = Theme::blurbToPlace(text);
    place(label, margin + indent, w, std::max(16.0, textHeight(text, w)));
}

double PaneFlow::textHeight(const std::string& text, double width) {
    auto label = Theme::blurbToPlace(text);
    return wrappedHeight(*label, width) + 3;
}

std::shared_ptr<ui::Box> PaneFlow::rowsCard(double width, const std::vector<PaneRow>& rows,
                                            platform::Size contentMargins) {
    auto card = Theme::card({0, 0, width, M::rowPlain});
    card->contentViewMargins = contentMargins;
    auto content = card->contentView();
    card->layout();
    const double g = content ? content->frame().width() : width;
    const double m = g - 2 * M::cardPadX;

    std::vector<double> heights;
    double total = 0;
    for (const PaneRow& row : rows) total += heights.emplace_back(rowHeight(row, m));
    card->setFrameSize({width, std::max(M::rowPlain, total)});
    card->layout();

    const double h = content->frame().height();
    double fromTop = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto view = std::make_shared<ui::View>(Rect{0, h - fromTop - heights[i], g, heights[i]});
        view->setAutoresizingMask(ui::autoresize::widthSizable);
        const bool separator = i > 0 && !(rows[i].isNote && rows[i - 1].isNote);
        fillRow(*view, rows[i], m, separator);
        content->addSubview(view);
        fromTop += heights[i];
    }
    return card;
}

std::shared_ptr<ui::Box> PaneFlow::card(const std::vector<PaneRow>& rows) {
    // A switch whose change could not be stored says why under its row.
    std::vector<PaneRow> shown;
    shown.reserve(rows.size() + 1);
    for (const auto& row : rows) {
        shown.push_back(row);
        if (row.control)
            if (auto why = BoundSwitch::refusalUnder(*row.control)) shown.push_back(PaneRow::note(*why));
    }
    auto box = rowsCard(contentWidth(), shown);
    place(box, margin, contentWidth(), box->frame().height());
    return box;
}

std::shared_ptr<ui::View> PaneFlow::legacyBlock(const std::function<void(ui::View&)>& fill) {
    auto block = std::make_shared<ui::View>(Rect{0, 0, width, kLegacyCanvas});
    fill(*block);
    const auto& subs = block->subviews();
    double shift = kLegacyCanvas;
    if (!subs.empty()) {
        double lowest = subs.front()->frame().minY();
        for (const auto& s : subs) lowest = std::min(lowest, s->frame().minY());
        shift = std::max(0.0, lowest);
    }
    // Trimming the canvas must not move or stretch what the closure placed.
    std::vector<unsigned> masks;
    for (const auto& s : subs) {
        masks.push_back(s->autoresizingMask());
        s->setAutoresizingMask(ui::autoresize::none);
        s->setFrameOrigin({s->frame().minX(), s->frame().minY() - shift});
    }
    block->setFrameSize({width, kLegacyCanvas - shift});
    for (size_t i = 0; i < subs.size(); ++i) subs[i]->setAutoresizingMask(masks[i]);
    place(block, 0, width, kLegacyCanvas - shift);
    return block;
}

std::shared_ptr<ui::View> PaneFlow::custom(std::shared_ptr<ui::View> view, double height, double inset) {
    place(view, margin + inset, contentWidth() - 2 * inset, height);
    return view;
}

std::shared_ptr<ui::TextField> PaneFlow::buttons(const std::vector<PaneButton>& entries,
                                                 const std::optional<std::string>& status) {
    space(M::afterCard);
    auto row = std::make_shared<ui::View>();
    place(row, margin, contentWidth(), M::buttonRow);
    double x = 0;
    for (const PaneButton& entry : entries) {
        auto button = ui::Button::push(entry.title, entry.action);
        button->sizeToFit();
        const double w = std::max(92.0, button->frame().width() + 16);
        button->setFrame({x, 0, w, M::buttonRow});
        row->addSubview(button);
        x += w + 10;
    }
    if (!status) return nullptr;
    auto label = unsizedLabel(*status);
    label->setFont(Theme::ui(11));
    label->setTextColor(Theme::caption());
    label->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    label->setIdentifier(SettingsWindowController::proseOneLine);
    label->setFrame({x + 4, 8, std::max(60.0, contentWidth() - x - 8), 16});
    label->setAutoresizingMask(ui::autoresize::widthSizable);
    row->addSubview(label);
    return label;
}

} // namespace orv
