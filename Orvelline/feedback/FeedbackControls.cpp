#include "Orvelline/feedback/FeedbackControls.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/feedback/Feedback.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/ImageCodec.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::TextStyle;
using namespace platform::ui;

namespace {

constexpr const char* kStoreCreditSentence = "It is store credit, good toward anything Zentrova sells.";

double fbTextSize(TextStyle s) { return platform::textStyleSize(s); }

void fbSpinner(Context& ctx, Point c, const Color& ink) {
    ctx.setLineWidth(1.6);
    ctx.setLineCap(platform::LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        const double angle = i * M_PI / 6;
        ctx.setStrokeColor(ink.withAlpha(0.25 + 0.75 * i / 11.0));
        ctx.stroke(Path::line({c.x + 3.5 * std::cos(angle), c.y + 3.5 * std::sin(angle)},
                              {c.x + 7 * std::cos(angle), c.y + 7 * std::sin(angle)}));
    }
}

} // namespace

Font fbFont(TextStyle style, FontWeight weight) { return Font::preferred(style, weight); }

Color fbAccent() { return Feedback::accentColor(); }
Color fbInk() { return Feedback::accentInk(Feedback::accentColor()); }

std::shared_ptr<TextField> fbLabel(const std::string& text, Font font, Color color, double wrapWidth,
                                   platform::TextAlignment alignment) {
    auto label = wrapWidth > 0 ? TextField::wrappingLabel(text) : TextField::label(text);
    label->setFont(std::move(font));
    label->setTextColor(std::move(color));
    label->setAlignment(alignment);
    if (wrapWidth > 0) label->setPreferredMaxLayoutWidth(wrapWidth);
    label->setFrameSize(label->intrinsicContentSize());
    if (wrapWidth > 0) label->setFrameSize({wrapWidth, label->frame().height()});
    return label;
}

std::optional<platform::Image> fbSymbol(std::string_view name, double size, FontWeight weight, bool hierarchical) {
    platform::symbols::Configuration c;
    c.pointSize = size;
    c.weight = weight;
    c.hierarchical = hierarchical;
    return platform::symbols::symbol(name, c);
}

void drawTinted(Context& ctx, const platform::Image& image, const Rect& rect, const Color& color) {
    ctx.drawImage(image.tinted(color), rect);
}

// A symbol drawn in a colour, centred in its frame.
std::shared_ptr<View> fbSymbolView(std::string_view name, double size, Color color, FontWeight weight) {
    auto image = fbSymbol(name, size, weight);
    auto view = std::make_shared<View>(Rect{0, 0, image ? image->size().width : size, image ? image->size().height : size});
    view->setIgnoresHits(true);
    view->drawHandler = [image, color](View& v, Context& ctx) {
        if (!image) return;
        const Rect b = v.bounds();
        const Size s = image->size();
        const Rect r{b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
        drawTinted(ctx, *image, r, color);
    };
    return view;
}

std::shared_ptr<View> fbBox(Rect frame, double radius, std::optional<Color> fill, double border,
                            std::optional<Color> borderColor) {
    auto box = std::make_shared<View>(frame);
    box->setFlipped(true);
    box->layer().backgroundColor = std::move(fill);
    box->layer().cornerRadius = radius;
    box->layer().borderWidth = border;
    box->layer().borderColor = std::move(borderColor);
    return box;
}

FbAccentButton::FbAccentButton(Rect frame) : Button(frame) {
    setBordered(false);
    setRefusesFirstResponder(true);
}

void FbAccentButton::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    ctx.setFillColor(fbAccent().withAlpha(isEnabled() ? (isHighlighted() ? 0.85 : 1) : 0.45));
    ctx.fill(Path::roundedRect(b, 8));
    platform::TextAttributes a;
    a.font = fbFont(TextStyle::Body, FontWeight::Semibold);
    a.color = fbInk().withAlpha(isEnabled() || busy ? 1 : 0.7);
    platform::AttributedString s(title(), a);
    const Size size = platform::text::size(s);
    const double spinner = busy ? 16 + 8 : 0;
    const double left = b.midX() - (size.width + spinner) / 2;
    if (busy) fbSpinner(ctx, {left + 8, b.midY()}, a.color);
    platform::TextLayout(s).draw(ctx, Point{left + spinner, b.midY() + size.height / 2});
}

FbIntentCard::FbIntentCard(Rect frame, FeedbackIntent intent, bool selected)
    : Button(frame), intent_(intent), selected_(selected) {
    setBordered(false);
    setRefusesFirstResponder(true);
    setTitle(std::string(shortLabel(intent)));
    setAccessibilityLabel(std::string(label(intent)));
    // One of three, as radio buttons are: a screen reader hears which is chosen.
    setButtonType(platform::ui::ButtonType::Radio);
    setState(selected ? ControlState::On : ControlState::Off);
}

void FbIntentCard::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    const Color accent = fbAccent();
    const double border = selected_ ? 1.5 : 1;
    ctx.setFillColor(Color::controlBackground());
    ctx.fill(Path::roundedRect(b, 14));
    ctx.setStrokeColor(selected_ ? accent.withAlpha(0.7) : Color::label().withAlpha(0.06));
    ctx.setLineWidth(border);
    ctx.stroke(Path::roundedRect(b.insetBy(border / 2, border / 2), 14 - border / 2));
    const Rect disc{b.midX() - 20, 12, 40, 40};
    ctx.setFillColor(selected_ ? accent : accent.withAlpha(0.12));
    ctx.fill(Path::ellipse(disc));
    if (auto image = fbSymbol(icon(intent_), 18, FontWeight::Semibold)) {
        const Size s = image->size();
        const Rect r{disc.midX() - s.width / 2, disc.midY() - s.height / 2, s.width, s.height};
        drawTinted(ctx, *image, r, selected_ ? fbInk() : accent);
    }
    platform::TextAttributes a;
    a.font = fbFont(TextStyle::Footnote, selected_ ? FontWeight::Semibold : FontWeight::Regular);
    a.color = selected_ ? Color::label() : Color::secondaryLabel();
    platform::AttributedString s(title(), a);
    const Size size = platform::text::size(s);
    platform::TextLayout(s).draw(ctx, Point{b.midX() - size.width / 2, disc.maxY() + 7});
}

double FbIntentCard::height() { return 12 + 40 + 7 + fbFont(TextStyle::Footnote).lineHeight() + 12; }

FbCodeButton::FbCodeButton(const std::string& code, bool copied) : copied_(copied) {
    setBordered(false);
    setRefusesFirstResponder(true);
    setTitle(code);
    setAccessibilityLabel("Copy reference code " + code);
    const Size text = platform::text::size(codeText());
    const double symbol = platform::symbols::boxHeight(fbTextSize(TextStyle::Footnote));
    setFrameSize({18 + text.width + 8 + symbol + 18, 10 + std::max(text.height, symbol) + 10});
}

void FbCodeButton::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    ctx.setFillColor(Color::controlBackground());
    ctx.fill(Path::roundedRect(b, b.height() / 2));
    ctx.setStrokeColor(Color::label().withAlpha(0.08));
    ctx.setLineWidth(1);
    ctx.stroke(Path::roundedRect(b.insetBy(0.5, 0.5), b.height() / 2 - 0.5));
    const auto s = codeText();
    const Size size = platform::text::size(s);
    platform::TextLayout(s).draw(ctx, Point{18, b.midY() + size.height / 2});
    if (auto image = fbSymbol(copied_ ? "checkmark" : "doc.on.doc", fbTextSize(TextStyle::Footnote),
                              FontWeight::Semibold)) {
        const Size is = image->size();
        const Rect r{18 + size.width + 8, b.midY() - is.height / 2, is.width, is.height};
        drawTinted(ctx, *image, r, copied_ ? fbAccent() : Color::secondaryLabel());
    }
}

platform::AttributedString FbCodeButton::codeText() const {
    platform::TextAttributes a;
    a.font = Font::monospaced(fbTextSize(TextStyle::Title3), FontWeight::Bold);
    a.color = Color::label();
    return platform::AttributedString(title(), a);
}

// A snapshot's picture filling a square, clipped to rounded corners; none
// for bytes that are no picture.
std::shared_ptr<View> fbThumbnail(const std::string& bytes, double side) {
    auto pixels = platform::image::decode(bytes);
    if (!pixels) return nullptr;
    auto bitmap = platform::Bitmap::fromPixels(platform::image::thumbnail(*pixels, int(side * 4)));
    if (!bitmap) return nullptr;
    auto view = std::make_shared<View>(Rect{0, 0, side, side});
    const double w = pixels->width, h = pixels->height;
    view->drawHandler = [bitmap = std::move(*bitmap), w, h](View& v, Context& ctx) {
        const Rect b = v.bounds();
        const double scale = std::max(b.width() / w, b.height() / h);
        const Rect r{b.midX() - w * scale / 2, b.midY() - h * scale / 2, w * scale, h * scale};
        Context::Saved saved(ctx);
        ctx.clip(Path::roundedRect(b, 9));
        ctx.drawBitmap(bitmap, r);
    };
    return view;
}

std::shared_ptr<View> fbSeal(Color accent) {
    auto seal = std::make_shared<View>(Rect{0, 0, 96, 96});
    seal->setIgnoresHits(true);
    seal->drawHandler = [accent](View& v, Context& ctx) {
        const Rect b = v.bounds();
        ctx.setFillColor(accent.withAlpha(0.12));
        ctx.fill(Path::ellipse(b));
        if (auto image = fbSymbol("checkmark.seal.fill", 46, FontWeight::Semibold)) {
            const Size s = image->size();
            const Rect r{b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
            drawTinted(ctx, *image, r, accent);
        }
    };
    return seal;
}

std::shared_ptr<View> fbErrorBanner(const std::string& message, double width) {
    auto banner = fbBox({0, 0, width, 0}, 12, Color::systemOrange().withAlpha(0.12));
    auto symbol = fbSymbolView("wifi.exclamationmark", platform::textStyleSize(TextStyle::Footnote) + 2,
                               Color::systemOrange());
    const double left = 12 + symbol->frame().width() + 8;
    auto text = fbLabel(message, fbFont(TextStyle::Footnote), Color::label(), width - left - 12);
    const double h = std::max(text->frame().height(), symbol->frame().height());
    banner->setFrameSize({width, 12 + h + 12});
    symbol->setFrameOrigin({12, 12 + (h - symbol->frame().height()) / 2});
    text->setFrameOrigin({left, 12 + (h - text->frame().height()) / 2});
    text->setIdentifier("feedback.error");
    banner->addSubview(symbol);
    banner->addSubview(text);
    return banner;
}

std::shared_ptr<View> fbRewardLine(const std::string& line, double width, Color accent, std::function<void()> howItWorks) {
    auto row = fbBox({0, 0, width, 0}, 0, std::nullopt);
    auto dollar = fbSymbolView("dollarsign.circle.fill", platform::textStyleSize(TextStyle::Subheadline), accent);
    dollar->setFrameOrigin({0, 1});
    const double left = dollar->frame().maxX() + 8;
    const double textWidth = row->frame().width() - left;
    auto line1 = fbLabel(line, fbFont(TextStyle::Footnote), Color::secondaryLabel(), textWidth);
    line1->setFrameOrigin({left, 0});
    auto line2 = fbLabel(kStoreCreditSentence, fbFont(TextStyle::Footnote), Color::secondaryLabel());
    line2->setFrameOrigin({left, line1->frame().maxY() + 3});
    auto link = Button::push("How it works", [howItWorks = std::move(howItWorks)](Control&) { howItWorks(); });
    link->setBordered(false);
    link->setRefusesFirstResponder(true);
    link->setFont(fbFont(TextStyle::Footnote));
    link->setContentTintColor(accent);
    link->setFrameSize({link->intrinsicContentSize().width, line2->frame().height()});
    double linkX = line2->frame().maxX() + 2;
    double linkY = line2->frame().minY();
    if (linkX + link->frame().width() > row->frame().width()) {
        linkX = left;
        linkY = line2->frame().maxY();
    }
    link->setFrameOrigin({linkX, linkY});
    row->addSubview(dollar);
    row->addSubview(line1);
    row->addSubview(line2);
    row->addSubview(link);
    row->setFrameSize({row->frame().width(), link->frame().maxY()});
    return row;
}

std::shared_ptr<View> fbNoteRow(const std::string& text, double width) {
    auto note = fbBox({0, 0, width, 0}, 0, std::nullopt);
    auto symbol = fbSymbolView("photo.badge.exclamationmark", platform::textStyleSize(TextStyle::Footnote),
                               Color::secondaryLabel());
    auto label = fbLabel(text, fbFont(TextStyle::Footnote), Color::secondaryLabel());
    label->setAccessibilityLabel(text);
    const double total = symbol->frame().width() + 4 + label->frame().width();
    symbol->setFrameOrigin({(note->frame().width() - total) / 2, 0});
    label->setFrameOrigin({symbol->frame().maxX() + 4, 0});
    note->setFrameSize({note->frame().width(), std::max(symbol->frame().height(), label->frame().height())});
    note->addSubview(symbol);
    note->addSubview(label);
    return note;
}

} // namespace orv
