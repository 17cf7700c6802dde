#include "Orvelline/panels/Panel.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/MeetingLink.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/ui/Box.hpp"

namespace orv::Panel {

using namespace platform;
using ui::TextField;
using ui::View;

namespace {

constexpr const char* nbHyphen = "\u2011";
constexpr const char* ellipsis = "\u2026";
constexpr double sectionKern = 1.6; // the section label's letter spacing

// User-perceived characters.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    if (auto b = intl::graphemeBoundaries(s); b && b->size() >= 2) {
        for (size_t i = 0; i + 1 < b->size(); ++i) out.push_back(s.substr((*b)[i], (*b)[i + 1] - (*b)[i]));
        return out;
    }
    for (size_t i = 0; i < s.size();) { // code points when the break rules cannot load
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, size_t from, size_t to, const char* sep = "") {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from) out += sep;
        out += parts[i];
    }
    return out;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string replaceHyphens(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '-') out += nbHyphen;
        else out += c;
    }
    return out;
}

double fittedWidth(const std::string& text, const Font& font) { return std::ceil(text::width(text, font)); }

ViewPtr band(double w, double h) { return std::make_shared<View>(Rect{0, 0, w, h}); }

std::string longestWord(const std::string& s, const Font& font) {
    std::string widest;
    for (const auto& word : words(s))
        if (fittedWidth(word, font) > fittedWidth(widest, font)) widest = word;
    return widest;
}

// The value column's width rule: it asks for its text and both insets, at
// least 88 pt. It gets at most 60 % of the inner width, or more where the
// label, fitted with its own insets (never under 40 pt) and the gap, leaves
// more room: a short label never cuts a long value.
double valueColumnWidth(const std::string& value, const Font& font, double w, double labelX,
                        const std::string& labelText) {
    const double inset = 2 * platform::ui::TextField::textInset;
    // A point of slack: the text is measured in points but drawn at the
    // backing scale, where its glyphs round a little wider.
    const double wanted = std::max(fittedWidth(value, font) + inset + 1, 88.0);
    const double labelNeeds = std::max(fittedWidth(labelText, Theme::ui(13)) + inset, 40.0);
    const double leftByLabel = (w - 16) - labelX - labelNeeds - 8;
    return std::min(wanted, std::max(0.6 * (w - 32), leftByLabel));
}

// The lead symbol column; returns where the label column starts.
double placeLead(View& content, const std::optional<std::string>& lead, double h) {
    if (!lead || lead->empty()) return 16;
    auto l = label(*lead, Theme::ui(14), Color::label());
    l->sizeToFit();
    const Size s = l->frame().size;
    l->setFrame({16, (h - s.height) / 2, s.width, s.height});
    content.addSubview(l);
    return 16 + s.width + 8;
}

bool mentionsSettings(const std::string& title) {
    return intl::foldCase(title).find("settings") != std::string::npos;
}

} // namespace

LabelPtr label(const std::string& text, const Font& font, const Color& color, LineBreakMode mode) {
    auto l = std::make_shared<TextField>();
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setLineBreakMode(mode);
    l->setEditable(false);
    l->setSelectable(false);
    l->setIgnoresHits(true);
    l->sizeToFit();
    return l;
}

// ---- Action button ---------------------------------------------------------------

ActionButton::ActionButton(Rect frame, std::optional<std::string> symbol, const std::string& fallback,
                           const std::string& labelText, std::function<void()> h)
    : Button(frame), handler(std::move(h)) {
    setBordered(false);
    setFont(Theme::ui(12, FontWeight::Semibold));
    setRefusesFirstResponder(true);
    showsFocusRing = false;
    setContentTintColor(Theme::gold());
    std::optional<Image> image;
    if (symbol) {
        symbols::Configuration config;
        image = symbols::symbol(*symbol, config, labelText);
    }
    if (image) {
        setImage(image);
        setImagePosition(ui::ImagePosition::ImageOnly);
        setTitle("");
    } else {
        setTitle(fallback);
        setImage(std::nullopt);
        setImagePosition(ui::ImagePosition::NoImage);
        TextAttributes a;
        a.font = Theme::ui(characters(fallback).size() < 3 ? 15 : 11, FontWeight::Semibold);
        a.color = Theme::gold();
        setAttributedTitle(AttributedString(fallback, a));
    }
    setToolTip(labelText);
    setAccessibilityLabel(labelText);
    action = [this](ui::Control&) { fire(); };
}

void ActionButton::fire() {
    if (handler) handler();
}

// ---- Headers -----------------------------------------------------------------------

ViewPtr sectionHeader(const std::string& title, double w, ViewPtr accessory) {
    auto v = band(w, 20);
    auto t = Theme::sectionLabel(title);
    t->setLineBreakMode(LineBreakMode::TruncateTail);
    t->sizeToFit();
    double room = w - 32;
    if (accessory) {
        const Size s = accessory->frame().size;
        const double x = w - 16 - s.width;
        accessory->setFrameOrigin({x, (20 - s.height) / 2});
        room = x - 24;
        v->addSubview(accessory);
    }
    // The text engine lays the letter spacing after the last capital too: a
    // label exactly as wide as its measured text would lose its last letter.
    t->setFrame({16, 3, std::min(room, t->frame().size.width + sectionKern), 14});
    v->addSubview(t);
    return v;
}

ViewPtr monthHeader(const std::string& title, double w, bool browsing, std::function<void()> onPrev,
                    std::function<void()> onNext, std::function<void()> onToday) {
    auto v = band(w, 22);
    auto t = Theme::sectionLabel(title);
    t->setFrame({16, 4, w - 32 - 90, 14});
    v->addSubview(t);
    auto next = std::make_shared<ActionButton>(Rect{w - 38, 1, 22, 20}, "chevron.right", "\u203A", "Next month",
                                               std::move(onNext));
    auto prev = std::make_shared<ActionButton>(Rect{w - 60, 1, 22, 20}, "chevron.left", "\u2039",
                                               "Previous month", std::move(onPrev));
    v->addSubview(next);
    v->addSubview(prev);
    if (browsing) {
        const double tw = std::ceil(text::width("Today", Theme::ui(11, FontWeight::Semibold))) + 8;
        const double x = prev->frame().minX() - (tw + 4);
        auto today = std::make_shared<ActionButton>(Rect{x, 1, tw, 20}, std::nullopt, "Today", "Back to this month",
                                                    std::move(onToday));
        v->addSubview(today);
        Rect f = t->frame();
        f.size.width = std::max(0.0, x - 22);
        t->setFrame(f);
    }
    return v;
}

// ---- Rows ---------------------------------------------------------------------------

namespace {

// A row whose label and value cannot share one line whole: the label keeps
// the first line and the value wraps under it, so neither is cut.
ViewPtr stackedRow(const std::optional<std::string>& lead, const std::string& labelText, const std::string& value,
                   double w, FontWeight valueWeight, bool deviceName) {
    auto v = band(w, rowH);
    const double labelX = placeLead(*v, lead, rowH);
    const double inset = 2 * platform::ui::TextField::textInset;
    const double room = w - 16 - labelX;
    TextAttributes a;
    a.font = Font::monospacedDigit(13, valueWeight);
    const double valueH = std::ceil(text::size(AttributedString(value, a), room - inset).height) + 2;
    const double h = 4 + 18 + valueH + 4;
    for (const auto& sub : v->subviews()) sub->setFrameOrigin({sub->frame().minX(), sub->frame().minY() + h - rowH});
    v->setFrameSize({w, h});
    auto val = label(value, a.font, Color::secondaryLabel(), LineBreakMode::WordWrap);
    val->setMaximumNumberOfLines(0);
    val->setPreferredMaxLayoutWidth(room);
    val->setFrame({labelX, 4, room, valueH});
    v->addSubview(val);
    auto l = label(labelText, Theme::ui(13), Color::label(), deviceName ? LineBreakMode::TruncateMiddle
                                                                        : LineBreakMode::TruncateTail);
    if (deviceName) l->setIdentifier(deviceNameId);
    l->setFrame({labelX, h - 22, room, 18});
    v->addSubview(l);
    return v;
}

} // namespace

ViewPtr row(const std::optional<std::string>& lead, const std::string& labelText, const std::string& value, double w,
            FontWeight valueWeight, const std::optional<Color>& valueDot, bool deviceName) {
    const Font valueFont = Font::monospacedDigit(13, valueWeight);
    {
        // Whole on one line, or stacked: a value is never cut, nor a label
        // the product wrote (a device's name may still take two lines).
        const double inset = 2 * platform::ui::TextField::textInset;
        const double labelX = lead && !lead->empty() ? 16 + fittedWidth(*lead, Theme::ui(14)) + 8 : 16;
        const double labelW = fittedWidth(deviceName ? longestWord(labelText, Theme::ui(13)) : labelText, Theme::ui(13));
        const double valueW = fittedWidth(value, valueFont);
        if (!valueDot && !value.empty() && labelW + valueW + 2 * inset + 1 + 8 > w - 16 - labelX)
            return stackedRow(lead, labelText, value, w, valueWeight, deviceName);
    }
    auto v = band(w, rowH);
    const double labelX = placeLead(*v, lead, rowH);

    // A device's name may take two lines: beside a value it cannot share one
    // line with, it needs only its widest word when that leaves the value whole.
    const double inset = 2 * platform::ui::TextField::textInset;
    const double valueNeeds = std::max(fittedWidth(value, valueFont) + inset, 88.0);
    std::string labelNeeds = labelText;
    if (deviceName && fittedWidth(labelText, Theme::ui(13)) + inset + 8 + valueNeeds > w - 16 - labelX) {
        std::string widest;
        for (const auto& word : words(labelText))
            if (fittedWidth(word, Theme::ui(13)) > fittedWidth(widest, Theme::ui(13))) widest = word;
        if (std::max(fittedWidth(widest, Theme::ui(13)) + inset, 40.0) + 8 + valueNeeds <= w - 16 - labelX)
            labelNeeds = widest;
    }
    const double vw = valueColumnWidth(value, valueFont, w, labelX, labelNeeds);
    auto val = label(value, valueFont, Color::secondaryLabel());
    val->setAlignment(TextAlignment::Right);
    val->setFrame({w - 16 - vw, 4, vw, 18});
    v->addSubview(val);

    if (valueDot) {
        const double m = std::min(fittedWidth(value, valueFont), vw);
        auto dot = std::make_shared<View>(Rect{w - 16 - m - 12, 9.5, 7, 7});
        dot->layer().cornerRadius = 3.5;
        dot->layer().backgroundColor = *valueDot;
        v->addSubview(dot);
    }

    const double room = std::max(val->frame().minX() - 8 - labelX, 40.0);
    const Font font = Theme::ui(13);
    if (!deviceName) {
        auto l = label(labelText, font, Color::label());
        // Only a row that cannot hold both whole lets its label yield.
        if (fittedWidth(labelText, font) + fittedWidth(value, valueFont) + 2 * inset + 8 > w - 16 - labelX)
            l->setIdentifier(mayShortenId);
        l->setFrame({labelX, 4, room, 18});
        v->addSubview(l);
        return v;
    }
    const auto lines = fitName(labelText, font, room - 2 * platform::ui::TextField::textInset);
    if (lines.size() == 2) {
        for (const auto& sub : v->subviews()) sub->setFrameOrigin({sub->frame().minX(), sub->frame().minY() + 16});
        v->setFrameSize({w, 42});
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        auto l = label(lines[i], font, Color::label(), LineBreakMode::TruncateMiddle);
        l->setIdentifier(deviceNameId);
        l->setFrame({labelX, lines.size() == 2 ? 20 - 16.0 * double(i) : 4, room, 18});
        v->addSubview(l);
    }
    return v;
}

ViewPtr prose(const std::string& textValue, double w) {
    const Font font = Theme::ui(12);
    TextAttributes a;
    a.font = font;
    const double h = std::ceil(text::size(AttributedString(textValue, a), w - 32).height) + 2;
    auto v = band(w, h + 8);
    auto l = label(textValue, font, Color::secondaryLabel(), LineBreakMode::WordWrap);
    l->setMaximumNumberOfLines(0);
    l->setPreferredMaxLayoutWidth(w - 32);
    l->setFrame({16, 4, w - 32, h});
    v->addSubview(l);
    return v;
}

ViewPtr divider(double w) {
    auto v = band(w, 11);
    v->addSubview(ui::Box::separator({16, 5, w - 32, 1}));
    return v;
}

ViewPtr footer(double w, const std::vector<Action>& actions) {
    auto v = band(w, 36);
    auto bg = ui::Box::card({0, 0, w, 36}, Chrome::bg());
    bg->setAutoresizingMask(ui::autoresize::widthSizable);
    v->addSubview(bg);
    auto line = Chrome::separator(w, 0);
    line->setFrameOrigin({line->frame().minX(), 35});
    v->addSubview(line);

    auto send = [](const Action& a) {
        return [target = a.target, selector = a.selector](ui::Control& sender) {
            if (!selector) return;
            if (auto t = target.lock()) selector(t, sender);
        };
    };
    double x = 12;
    bool gearPlaced = false;
    for (const Action& a : actions) {
        if (mentionsSettings(a.title)) {
            if (gearPlaced) continue;
            gearPlaced = true;
            auto gear = std::make_shared<ui::Button>(Rect{w - 38, 7, 22, 22});
            gear->setBordered(false);
            gear->setRefusesFirstResponder(true);
            gear->showsFocusRing = false;
            gear->setContentTintColor(Chrome::muted());
            if (auto img = symbols::symbol("gearshape", symbols::Configuration{}, a.title)) {
                gear->setImage(img);
                gear->setImagePosition(ui::ImagePosition::ImageOnly);
                gear->setTitle("");
            } else {
                gear->setTitle(a.title);
                gear->setFont(Theme::ui(12));
            }
            gear->setToolTip(a.title);
            gear->setAccessibilityLabel(a.title);
            gear->action = send(a);
            v->addSubview(gear);
            continue;
        }
        auto b = std::make_shared<ui::Button>();
        b->setTitle(a.title);
        b->setBordered(false);
        b->setRefusesFirstResponder(true);
        b->showsFocusRing = false;
        b->setFont(Theme::ui(12, FontWeight::Medium));
        b->setContentTintColor(Chrome::goldFooter());
        b->sizeToFit();
        const double bw = b->frame().size.width + 8;
        b->setFrame({x, 7, bw, 22});
        b->action = send(a);
        v->addSubview(b);
        x += bw + 12;
    }
    return v;
}

namespace {

std::shared_ptr<HoverRow> hoverRowOf(const std::optional<std::string>& lead, const std::string& labelText,
                                     const std::string& value, double w) {
    auto hover = std::make_shared<HoverRow>(Rect{0, 0, w, rowH});
    auto content = band(w, rowH);
    content->setAutoresizingMask(ui::autoresize::widthSizable);
    content->setIgnoresHits(true);
    const double labelX = placeLead(*content, lead, rowH);
    const Font valueFont = Font::monospacedDigit(13, FontWeight::Medium);
    const double vw = valueColumnWidth(value, valueFont, w, labelX, labelText);
    auto val = label(value, valueFont, Color::secondaryLabel());
    val->setAlignment(TextAlignment::Right);
    val->setFrame({w - 16 - vw, 4, vw, 18});
    content->addSubview(val);
    auto l = label(labelText, Theme::ui(13), Color::label());
    const double inset = 2 * platform::ui::TextField::textInset;
    if (fittedWidth(labelText, Theme::ui(13)) + fittedWidth(value, valueFont) + 2 * inset + 8 > w - 16 - labelX)
        l->setIdentifier(mayShortenId);
    l->setFrame({labelX, 4, std::max(w - 16 - vw - 8 - labelX, 40.0), 18});
    content->addSubview(l);
    hover->addSubview(content);
    return hover;
}

} // namespace

std::shared_ptr<HoverRow> actionRow(const std::optional<std::string>& lead, const std::string& labelText,
                                    const std::string& value, double w, std::weak_ptr<void> target,
                                    PanelSelector action, std::any represented) {
    auto r = hoverRowOf(lead, labelText, value, w);
    r->target = std::move(target);
    r->action = std::move(action);
    r->represented = std::move(represented);
    return r;
}

std::shared_ptr<HoverRow> actionRowClosure(const std::optional<std::string>& lead, const std::string& labelText,
                                           const std::string& value, double w, std::function<void()> onClick) {
    auto r = hoverRowOf(lead, labelText, value, w);
    r->onClick = std::move(onClick);
    return r;
}

std::shared_ptr<HoverRow> joinRow(const std::string& labelText, const std::string& when, const net::Url& url,
                                  double w) {
    auto r = std::make_shared<HoverRow>(Rect{0, 0, w, rowH});
    r->onClick = [url] { MeetingLink::open(url); };
    r->setToolTip("Join: " + url.absoluteString);
    auto l = label(labelText, Theme::ui(13), Color::label());
    l->setFrame({16, 4, w - 144, 18});
    r->addSubview(l);
    auto t = label(when, Font::monospacedDigit(12), Color::secondaryLabel());
    t->setAlignment(TextAlignment::Right);
    t->setFrame({w - 134, 5, 62, 16});
    r->addSubview(t);
    auto pill = std::make_shared<View>(Rect{w - 68, 3, 52, 20});
    pill->setIgnoresHits(true);
    pill->layer().cornerRadius = 10;
    pill->layer().borderWidth = 1;
    pill->layer().borderColor = Theme::gold().withAlpha(0.45);
    TextAttributes a;
    a.font = Font::system(10, FontWeight::Semibold);
    a.kern = 1.2;
    a.color = Theme::gold();
    auto word = TextField::label(AttributedString("JOIN", a));
    word->setIgnoresHits(true);
    // The letter spacing also follows the last letter: measured without it,
    // the word would be cut to "JO…".
    const Size s{word->frame().size.width + 2 * a.kern, word->frame().size.height};
    word->setFrame({(52 - s.width) / 2, (20 - s.height) / 2, s.width, s.height});
    pill->addSubview(word);
    r->addSubview(pill);
    return r;
}

// ---- Stacking -------------------------------------------------------------------------

ViewPtr stack(const std::vector<ViewPtr>& bands, double w, double topPad, double bottomPad) {
    double h = topPad + bottomPad;
    for (const auto& b : bands) h += b->frame().size.height;
    auto v = band(w, h);
    double y = h - topPad;
    for (const auto& b : bands) {
        const Size s = b->frame().size;
        b->setFrame({0, y - s.height, s.width, s.height});
        b->setAutoresizingMask(ui::autoresize::widthSizable);
        v->addSubview(b);
        y -= s.height;
    }
    return v;
}

void mount(const std::vector<ViewPtr>& bands, View& panel, double w) {
    auto s = stack(bands, w, 10, 0);
    const Rect f = panel.frame();
    panel.setFrame({f.minX(), f.minY(), w, s->frame().size.height});
    s->setFrameOrigin({0, 0});
    s->setAutoresizingMask(ui::autoresize::fill);
    panel.addSubview(s);
}

// ---- Name fitting -------------------------------------------------------------------------

bool fits(const std::string& textValue, const Font& font, double w) { return fittedWidth(textValue, font) <= w; }

std::string displayBound(const std::string& name) {
    if (name.size() <= maxNameCharacters) return name; // bytes bound characters
    const auto chars = characters(name);
    if (chars.size() <= maxNameCharacters) return name;
    // No line shows more than a few dozen characters: the start and the end are what a fit keeps.
    const size_t half = maxNameCharacters / 2;
    return joined(chars, 0, half) + joined(chars, chars.size() - half, chars.size());
}

std::string middleFit(const std::string& textValue, const Font& font, double w) {
    const auto chars = characters(textValue);
    const size_t n = chars.size();
    if (n <= 2 || fits(textValue, font, w)) return textValue;
    const std::string ends = chars.front() + ellipsis + chars.back();
    long head = std::min<long>(long(n) / 3, 4);
    long tail = long(n) - 1 - head;
    if (head + tail < 3) return ends;
    // The tail shrinks first while it is long: find where it first fits by
    // halving rather than by measuring every length (a long name would cost
    // one measurement per character).
    if (head >= 3 && tail > 10) {
        auto fitsWithTail = [&](long t) {
            return fits(joined(chars, 0, size_t(head)) + ellipsis + joined(chars, n - size_t(t), n), font, w);
        };
        long low = 10, high = tail; // fitting grows no wider as the tail shrinks
        if (fitsWithTail(high)) return joined(chars, 0, size_t(head)) + ellipsis + joined(chars, n - size_t(high), n);
        while (high - low > 1) {
            const long mid = low + (high - low) / 2;
            if (fitsWithTail(mid)) low = mid;
            else high = mid;
        }
        if (fitsWithTail(low)) return joined(chars, 0, size_t(head)) + ellipsis + joined(chars, n - size_t(low), n);
        tail = low;
    }
    while (head + tail > 2) {
        const std::string candidate =
            joined(chars, 0, size_t(head)) + ellipsis + joined(chars, n - size_t(tail), n);
        if (fits(candidate, font, w)) return candidate;
        if (head >= 3 && tail <= 10) --head;
        else if (tail >= 2) --tail;
        else --head;
    }
    return ends;
}

std::vector<std::string> fitName(const std::string& original, const Font& font, double w) {
    const std::string name = replaceHyphens(displayBound(original));
    if (fits(name, font, w)) return {name};
    const auto ws = words(name);
    size_t taken = 0;
    std::string line;
    while (taken < ws.size()) {
        const std::string next = line.empty() ? ws[taken] : line + " " + ws[taken];
        if (!fits(next, font, w)) break;
        line = next;
        ++taken;
    }
    if (taken > 0) {
        if (taken == ws.size()) return {line};
        return {line, middleFit(joined(ws, taken, ws.size(), " "), font, w)};
    }
    if (ws.size() < 2) {
        const auto chars = characters(name);
        // The longest first line that fits, by halving.
        size_t len = 1, over = chars.size() + 1;
        while (over - len > 1) {
            const size_t mid = len + (over - len) / 2;
            if (fits(joined(chars, 0, mid), font, w)) len = mid;
            else over = mid;
        }
        const std::string rest = joined(chars, len, chars.size());
        if (rest.empty()) return {joined(chars, 0, len)};
        return {joined(chars, 0, len), middleFit(rest, font, w)};
    }
    return {middleFit(ws[0], font, w), middleFit(joined(ws, 1, ws.size(), " "), font, w)};
}

Font fittedNameFont(const std::string& textValue, double w) {
    for (int size = 22; size >= 13; --size) {
        const Font f = Font::system(size);
        if (text::width(textValue, f) + 4 <= w) return f;
    }
    return Font::system(13);
}

std::vector<LabelPtr> nameLabels(const std::vector<std::string>& lines, const Font& font, double x, double top,
                                 double w, double lineH, const Color& color, double height) {
    std::vector<LabelPtr> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto l = label(lines[i], font, color, LineBreakMode::TruncateMiddle);
        l->setIdentifier(deviceNameId);
        l->setFrame({x, top - lineH * double(i), w, height});
        out.push_back(l);
    }
    return out;
}

} // namespace orv::Panel
