#include "Orvelline/readouts/CombinedPanelVariants.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/clock/CalendarGlyph.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::ui::Box;
using platform::ui::Button;
using platform::ui::TextField;
using platform::ui::View;

double BarGaugeView::fillWidth() const {
    const double f = std::clamp(fraction_, 0.0, 1.0);
    return std::min(bounds().width(), std::max(bounds().width() * f, bounds().height()));
}

void BarGaugeView::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    const double r = b.height() / 2;
    ctx.setFillColor(Color::separator());
    ctx.fill(platform::Path::roundedRect(b, r));
    ctx.setFillColor(Theme::gold());
    ctx.fill(platform::Path::roundedRect(Rect(b.minX(), b.minY(), fillWidth(), b.height()), r));
}

RingView::RingView(double fraction, std::string big, std::string small, Rect frame)
    : View(frame), fraction_(fraction), big_(std::move(big)), small_(std::move(small)) {
    setFlipped(true);
}

void RingView::draw(platform::Context& ctx, const Rect&) {
    const Rect ring = bounds().insetBy(5, 5);
    ctx.setLineWidth(5);
    ctx.setStrokeColor(Color::separator());
    ctx.stroke(platform::Path::ellipse(ring));
    constexpr double radians = 3.14159265358979323846 / 180;
    const auto [from, to] = arcDegrees();
    platform::Path arc;
    arc.arc({ring.midX(), ring.midY()}, ring.width() / 2, from * radians, to * radians, true);
    ctx.setLineCap(platform::LineCap::Round);
    ctx.setStrokeColor(Theme::gold());
    ctx.stroke(arc);
    const double w = bounds().width();
    platform::TextAttributes bigStyle;
    bigStyle.font = Font::monospacedDigit(0.24 * w, FontWeight::Semibold);
    bigStyle.color = Color::label();
    platform::TextAttributes smallStyle;
    smallStyle.font = Font::system(0.11 * w, FontWeight::Semibold);
    smallStyle.color = Theme::caption();
    const platform::TextLayout bigText(platform::AttributedString(big_, bigStyle));
    const platform::TextLayout smallText(platform::AttributedString(small_, smallStyle));
    const auto bigSize = bigText.size();
    const auto smallSize = smallText.size();
    const double cx = ring.midX(), cy = ring.midY();
    bigText.draw(ctx, {cx - bigSize.width / 2, cy - bigSize.height / 2 - smallSize.height / 2 + 1});
    smallText.draw(ctx, {cx - smallSize.width / 2, cy + bigSize.height / 2 - smallSize.height / 2});
}

namespace CombinedPanelVariants {
namespace {

std::shared_ptr<TextField> panelLabel(const std::string& text, const Font& font, const Color& color,
                                      const std::string& identifier = {}) {
    auto label = TextField::label(text);
    label->setFont(font);
    label->setTextColor(color);
    label->sizeToFit();
    if (!identifier.empty()) label->setIdentifier(identifier);
    return label;
}

std::shared_ptr<TextField> placed(std::shared_ptr<TextField> label, View& in, double x, double y) {
    label->setFrameOrigin({x, y});
    in.addSubview(label);
    return label;
}

// The theme's section label, fitted: the text engine lays the letter spacing
// after the last capital too, so the measured width alone loses a letter.
// A long place name is cut at the card's edge.
std::shared_ptr<TextField> heading(const std::string& text, double room = width) {
    auto label = Theme::sectionLabel(text);
    label->sizeToFit();
    label->setFrameSize({std::min(room, label->frame().width() + 1.6), label->frame().height()});
    return label;
}

std::string degrees(int value) { return std::to_string(value) + "\u00B0"; }

// The card's content view fills the card; the inner view holds the labels.
std::shared_ptr<View> cardInner(Box& card, double top) {
    card.contentViewMargins = {0, 0};
    auto content = std::make_shared<FlippedView>(card.bounds());
    card.setContentView(content);
    const Rect b = card.bounds();
    auto inner = std::make_shared<FlippedView>(
        Rect(cardInsetX, top, b.width() - 2 * cardInsetX, std::max(1.0, b.height() - top - cardInsetBottom)));
    content->addSubview(inner);
    return inner;
}

std::shared_ptr<Box> addCard(View& root, double y, double height, const std::string& identifier) {
    auto card = Theme::card(Rect(pad, y, width - 2 * pad, height));
    card->setIdentifier(identifier);
    root.addSubview(card);
    return card;
}

double timeCard(View& root, const CombinedPanelFixture& f, double y) {
    auto card = addCard(root, y, 108, "combined-card-time");
    auto inner = cardInner(*card, 8);
    auto time = placed(panelLabel(f.time, Theme::serif(40, FontWeight::Medium), Color::label(), "combined-time"),
                       *inner, 0, 2);
    placed(panelLabel(f.ampm, Theme::ui(16, FontWeight::Semibold), Theme::caption(), "combined-ampm"), *inner,
           time->frame().maxX() + 5, 26);
    const double glyphAt = f.glyphDate.value_or(platform::Clock::wall());
    auto page = platform::ui::ImageView::withImage(
        CalendarGlyph::image(glyphAt, platform::intl::Calendar::current(), CalendarGlyph::accent(), 30));
    page->setFrame(Rect(inner->frame().width() - 40, 6, 36, 36));
    page->setIdentifier("combined-calendar-page");
    inner->addSubview(page);
    placed(panelLabel(f.weekday + ", " + f.dateLine + " \u00B7 Week " + std::to_string(f.week), Theme::ui(12.5),
                      Theme::caption(), "combined-date-line"),
           *inner, 1, 58);
    fitCard(*card, *inner, 17);
    return card->frame().maxY() + Theme::Space::m;
}

double weatherCard(View& root, const CombinedPanelFixture& f, double y) {
    auto card = addCard(root, y, f.hourly.empty() ? 100 : 168, "combined-card-weather");
    auto inner = cardInner(*card, cardInsetTop);
    const double w = inner->frame().width();
    placed(heading("Weather \u00B7 " + f.location, w), *inner, 0, 0);
    auto temp = placed(panelLabel(degrees(f.tempF), Theme::serif(36, FontWeight::Medium), Color::label(),
                                  "combined-temp"),
                       *inner, 0, 18);
    auto condition = placed(panelLabel(f.condition, Theme::ui(14, FontWeight::Medium), Color::label(),
                                       "combined-condition"),
                            *inner, temp->frame().maxX() + 8, 34);
    std::vector<std::string> highLow;
    if (f.hi) highLow.push_back("H " + degrees(*f.hi));
    if (f.lo) highLow.push_back("L " + degrees(*f.lo));
    if (!highLow.empty()) {
        std::string text = highLow.front();
        if (highLow.size() > 1) text += "  " + highLow.back();
        auto hl = panelLabel(text, Theme::ui(12, FontWeight::Medium), Theme::caption(), "combined-high-low");
        placed(hl, *inner, w - hl->frame().width() - 2, 36);
        // A long condition is cut 8 points before the high and low.
        const double room = hl->frame().minX() - condition->frame().minX() - 8;
        if (room < condition->frame().width())
            condition->setFrameSize({std::max(0.0, room), condition->frame().height()});
    }
    std::string details = "Feels " + degrees(f.feelsLike);
    if (f.humidity) details += " \u00B7 Humidity " + std::to_string(*f.humidity) + "%";
    details += " \u00B7 Wind " + f.wind;
    placed(panelLabel(details, Theme::ui(11.5), Theme::caption(), "combined-details"), *inner, 1, 66);
    if (!f.hourly.empty()) {
        const double column = w / double(f.hourly.size());
        for (size_t i = 0; i < f.hourly.size(); ++i) {
            auto hour = panelLabel(f.hourly[i].hour, Theme::ui(10, FontWeight::Medium), Theme::caption());
            placed(hour, *inner, i * column + (column - hour->frame().width()) / 2, 96);
            auto t = panelLabel(degrees(f.hourly[i].temp), Font::monospacedDigit(13, FontWeight::Semibold),
                                Color::label());
            placed(t, *inner, i * column + (column - t->frame().width()) / 2, 114);
        }
    }
    fitCard(*card, *inner, 15);
    return card->frame().maxY() + Theme::Space::m;
}

double batteryCard(View& root, const CombinedPanelFixture& f, double y) {
    auto card = addCard(root, y, 96, "combined-card-battery");
    auto inner = cardInner(*card, cardInsetTop);
    placed(heading("Battery"), *inner, 0, 0);
    auto charge = placed(panelLabel(std::to_string(*f.batteryPct) + "%", Theme::serif(24, FontWeight::Medium),
                                    Color::label(), "combined-charge"),
                         *inner, 0, 18);
    double stateX = charge->frame().maxX() + 10;
    if (f.plugged) {
        platform::symbols::Configuration config;
        config.pointSize = 14;
        config.weight = FontWeight::Semibold;
        if (const auto bolt = platform::symbols::symbol("bolt.fill", config, "Plugged in")) {
            auto view = platform::ui::ImageView::withImage(*bolt);
            view->setContentTintColor(Theme::gold());
            view->setImageScaling(platform::ui::ImageScaling::ProportionallyDown);
            view->setFrame(Rect(charge->frame().maxX() + 4, 24, std::ceil(bolt->size().width), 18));
            view->setIdentifier("combined-bolt");
            inner->addSubview(view);
            stateX = view->frame().maxX() - 1;
        }
    }
    std::string state = f.batteryState;
    if (f.batteryEta) state += " \u00B7 " + *f.batteryEta;
    placed(panelLabel(state, Theme::ui(12), Theme::caption(), "combined-battery-state"), *inner, stateX, 28);
    auto gauge = std::make_shared<BarGaugeView>(std::clamp(*f.batteryPct / 100.0, 0.0, 1.0),
                                                Rect(2, 56, inner->frame().width() - 4, 8));
    gauge->setIdentifier("combined-gauge");
    inner->addSubview(gauge);
    fitCard(*card, *inner, 17.5);
    return card->frame().maxY() + Theme::Space::l;
}

double sectionSwitches(View& root, double y, const Chrome& chrome) {
    const CombinedSections stored = CombinedSections::load();
    auto title = heading("Sections");
    title->setFrameOrigin({pad, y});
    root.addSubview(title);
    double x = pad;
    for (size_t i = 0; i < CombinedSections::allKinds.size(); ++i) {
        const auto kind = CombinedSections::allKinds[i];
        auto box = Button::checkbox(CombinedSections::title(kind), [toggle = chrome.toggle](platform::ui::Control& c) {
            if (auto* b = dynamic_cast<Button*>(&c); b && toggle) toggle(*b);
        });
        box->setTag(int(i));
        box->setState(stored.isOn(kind) ? platform::ui::ControlState::On : platform::ui::ControlState::Off);
        box->setFont(Theme::ui(12.5));
        box->setToolTip(CombinedSections::subtitle(kind));
        box->setIdentifier(std::string("combined-section-") + CombinedSections::rawValue(kind));
        box->sizeToFit();
        box->setFrameOrigin({x, title->frame().maxY() + Theme::Space::s});
        root.addSubview(box);
        x = box->frame().maxX() + Theme::Space::l;
    }
    return title->frame().maxY() + 42;
}

double footer(View& root, double y, const std::optional<Chrome>& chrome) {
    auto line = Box::separator(Rect(pad, y, width - 2 * pad, 1));
    root.addSubview(line);
    y += Theme::Space::m;
    platform::TextAttributes attributes;
    attributes.font = Theme::ui(12.5, FontWeight::Semibold);
    attributes.color = Theme::gold();
    auto control = [&](const std::string& title, double x, const std::function<void()>& action,
                       const std::string& identifier) -> std::shared_ptr<View> {
        if (chrome && action) {
            auto button = Button::push("", [action](platform::ui::Control&) { action(); });
            button->setAttributedTitle(platform::AttributedString(title, attributes));
            button->setBordered(false);
            button->sizeToFit();
            button->setFrameOrigin({x, y - 3});
            button->setIdentifier(identifier);
            root.addSubview(button);
            return button;
        }
        auto label = panelLabel(title, attributes.font, attributes.color, identifier);
        label->setFrameOrigin({x, y});
        root.addSubview(label);
        return label;
    };
    auto settings = control("Combined Settings\u2026", pad, chrome ? chrome->settings : nullptr, "combined-settings");
    const double editWidth = platform::TextLayout(platform::AttributedString("Edit Sections", attributes)).size().width;
    control("Edit Sections", width - pad - Theme::Space::s - editWidth, chrome ? chrome->edit : nullptr,
            "combined-edit");
    return settings->frame().maxY() + pad;
}

} // namespace

void fitCard(Box& card, View& inner, double bottom) {
    double tallest = 0;
    for (const auto& v : inner.subviews()) tallest = std::max(tallest, v->frame().maxY());
    const double height = std::ceil(tallest);
    inner.setFrameSize({inner.frame().width(), height});
    card.setFrameSize({card.frame().width(), bottom + height + inner.frame().minY()});
    if (const auto content = card.contentView()) content->setFrame(card.bounds());
}

std::shared_ptr<View> stageCards(const CombinedPanelFixture& f, const std::optional<Chrome>& chrome) {
    auto root = std::make_shared<FlippedView>(Rect(0, 0, width, 620));
    root->setIdentifier("combined-panel");
    root->layer().backgroundColor = Color::windowBackground();
    double y = timeCard(*root, f, pad);
    if (f.hasWeather) y = weatherCard(*root, f, y);
    if (f.batteryPct) y = batteryCard(*root, f, y);
    if (chrome) y = sectionSwitches(*root, y, *chrome);
    y = footer(*root, y, chrome);
    root->setFrameSize({width, y});
    return root;
}


// ---- The render-only designs --------------------------------------------------

namespace {

constexpr double kContent = width - 2 * pad; // 324

std::shared_ptr<View> designRoot(double height, const std::string& identifier) {
    auto root = std::make_shared<FlippedView>(Rect(0, 0, width, height));
    root->setIdentifier(identifier);
    root->layer().backgroundColor = Color::windowBackground();
    return root;
}

double separatorAt(View& root, double y) {
    root.addSubview(Box::separator(Rect(pad, y, kContent, 1)));
    return y + 1;
}

std::string number(const std::optional<int>& v) { return std::to_string(v.value_or(0)); }

std::string chargeText(const CombinedPanelFixture& f) {
    return number(f.batteryPct) + "%" + (f.plugged ? " \u26A1" : "");
}

// Placed so that it ends at `right`.
std::shared_ptr<TextField> rightAligned(std::shared_ptr<TextField> label, View& in, double right, double y) {
    const double x = right - label->frame().width();
    return placed(std::move(label), in, x, y);
}

// Each entry centred in its column of the strip starting at x.
void hourStrip(View& root, const CombinedPanelFixture& f, double x, double top) {
    if (f.hourly.empty()) return;
    const double column = kContent / double(f.hourly.size());
    for (size_t i = 0; i < f.hourly.size(); ++i) {
        auto hour = panelLabel(f.hourly[i].hour, Theme::ui(10, FontWeight::Medium), Theme::caption());
        placed(hour, root, x + i * column + (column - hour->frame().width()) / 2, top);
        auto t = panelLabel(degrees(f.hourly[i].temp), Font::monospacedDigit(13, FontWeight::Semibold), Color::label());
        placed(t, root, x + i * column + (column - t->frame().width()) / 2, top + 17);
    }
}

std::shared_ptr<View> finish(const std::shared_ptr<View>& root, double footerTop) {
    root->setFrameSize({width, footer(*root, footerTop, std::nullopt)});
    return root;
}

} // namespace

std::shared_ptr<View> marquee(const CombinedPanelFixture& f) {
    auto root = designRoot(420, "combined-marquee");
    auto time = placed(panelLabel(f.time + " " + f.ampm, Theme::serif(52, FontWeight::Medium), Color::label()), *root,
                       pad, 24);
    auto date = placed(panelLabel(f.weekday + ", " + f.dateLine, Theme::ui(15), Theme::caption()), *root, 20,
                       time->frame().maxY() + 2);
    const double sep = separatorAt(*root, date->frame().maxY() + 16);
    auto weather = placed(panelLabel(degrees(f.tempF) + "  " + f.condition + " \u00B7 " + f.location,
                                     Theme::ui(15, FontWeight::Medium), Color::label()),
                          *root, pad, sep + 16);
    rightAligned(panelLabel("H " + degrees(f.hi.value_or(0)) + " L " + degrees(f.lo.value_or(0)), Theme::ui(12.5),
                            Theme::caption(), "combined-marquee-high-low"),
                 *root, width - pad, weather->frame().minY() + 2);
    const double strip = weather->frame().maxY() + 8;
    hourStrip(*root, f, pad, strip);
    const double sep2 = separatorAt(*root, strip + 44);
    std::string battery = chargeText(f) + "  " + f.batteryState + " \u00B7 " + f.batteryEta.value_or("");
    auto line = placed(panelLabel(battery, Theme::ui(15, FontWeight::Medium), Color::label()), *root, pad, sep2 + 16);
    return finish(root, line->frame().maxY() + 16);
}

std::shared_ptr<View> ledger(const CombinedPanelFixture& f) {
    auto root = designRoot(520, "combined-ledger");
    double y = pad;
    const auto section = [&](const std::string& title, const std::vector<std::pair<std::string, std::string>>& rows) {
        auto h = placed(heading(title, kContent), *root, pad, y);
        y = h->frame().maxY() + Theme::Space::s;
        for (const auto& [label, value] : rows) {
            placed(panelLabel(label, Theme::ui(12.5), Color::secondaryLabel()), *root, pad, y);
            rightAligned(panelLabel(value, Font::monospacedDigit(12.5, FontWeight::Medium), Color::label(),
                                    "combined-ledger-" + label),
                         *root, width - pad, y);
            y += 22;
        }
        y += Theme::Space::m;
    };
    section("Time", {{"Now", f.time + " " + f.ampm},
                     {"Date", f.weekday + ", " + f.dateLine},
                     {"Week", std::to_string(f.week)}});
    section("Weather \u00B7 " + f.location,
            {{"Now", degrees(f.tempF) + " " + f.condition},
             {"Feels like", degrees(f.feelsLike)},
             {"Today", "H " + degrees(f.hi.value_or(0)) + " \u00B7 L " + degrees(f.lo.value_or(0))},
             {"Humidity", number(f.humidity) + "%"},
             {"Wind", f.wind}});
    section("Battery", {{"Charge", chargeText(f)}, {"State", f.batteryState}, {"Estimate", f.batteryEta.value_or("")}});
    return finish(root, y);
}

std::shared_ptr<View> dials(const CombinedPanelFixture& f) {
    auto root = designRoot(380, "combined-dials");
    auto header = panelLabel(f.time + " " + f.ampm + " \u00B7 " + f.weekday + ", " + f.dateLine,
                             Theme::ui(13, FontWeight::Medium), Color::label());
    placed(header, *root, (width - header->frame().width()) / 2, pad);
    const double ringsTop = header->frame().maxY() + 16;
    const struct Dial {
        double x, fraction;
        std::string big, small;
    } rings[] = {
        {18, f.batteryPct.value_or(0) / 100.0, number(f.batteryPct) + "%", f.plugged ? "\u26A1 POWER" : "POWER"},
        {137, f.dayProgress, "78%", "OF DAY"},
        {256, f.tempF / 110.0, degrees(f.tempF), "OUTSIDE"},
    };
    for (const auto& d : rings) {
        auto ring = std::make_shared<RingView>(std::clamp(d.fraction, 0.0, 1.0), d.big, d.small,
                                               Rect(d.x, ringsTop, 86, 86));
        ring->setIdentifier("combined-ring-" + d.small);
        root->addSubview(ring);
    }
    const double sep = separatorAt(*root, ringsTop + 86 + 16);
    const std::string lines[] = {
        f.condition + " in " + f.location + " \u00B7 H " + degrees(f.hi.value_or(0)) + " L " +
            degrees(f.lo.value_or(0)) + " \u00B7 feels " + degrees(f.feelsLike),
        f.batteryState + " \u00B7 " + f.batteryEta.value_or(""),
        f.weekday + ", " + f.dateLine + " \u00B7 Week " + std::to_string(f.week),
    };
    double top = sep + Theme::Space::m;
    for (size_t i = 0; i < 3; ++i) placed(panelLabel(lines[i], Theme::ui(12), Theme::caption()), *root, pad, top + 20 * i);
    return finish(root, top + 40 + 32);
}

std::shared_ptr<View> barUnfolded(const CombinedPanelFixture& f) {
    auto root = designRoot(320, "combined-bar-unfolded");
    const struct Strip {
        std::string icon, value, detail;
    } strips[] = {
        {"\U0001F550", f.time + " " + f.ampm + " \u00B7 Sat, Aug 8", "Week " + std::to_string(f.week)},
        {"\u2601\uFE0F", degrees(f.tempF) + " " + f.condition,
         f.location + " \u00B7 H " + degrees(f.hi.value_or(0)) + " L " + degrees(f.lo.value_or(0))},
        {"\U0001F50B", chargeText(f), f.batteryState + " \u00B7 " + f.batteryEta.value_or("")},
    };
    double y = pad;
    int index = 0;
    for (const auto& s : strips) {
        auto strip = std::make_shared<FlippedView>(Rect(pad, y, kContent, 52));
        strip->setIdentifier("combined-strip-" + std::to_string(index++));
        root->addSubview(strip);
        placed(panelLabel(s.icon, Theme::ui(20), Color::label()), *strip, 0, 13);
        auto detail = rightAligned(panelLabel(s.detail, Theme::ui(12), Theme::caption(), "combined-strip-detail"),
                                   *strip, kContent - 22, 18);
        placed(panelLabel("\u203A", Theme::ui(18, FontWeight::Semibold), Theme::caption()), *strip, kContent - 14, 13);
        auto value = placed(panelLabel(s.value, Font::monospacedDigit(19, FontWeight::Medium), Color::label(),
                                       "combined-strip-value"),
                            *strip, 40, 14);
        const double room = detail->frame().minX() - 12 - value->frame().minX();
        if (value->frame().width() > room) value->setFrameSize({std::max(0.0, room), value->frame().height()});
        y = separatorAt(*root, y + 52);
    }
    auto note = placed(panelLabel("Each strip opens its own detail: the bar, one level deeper.", Theme::ui(11.5),
                                  Theme::caption()),
                       *root, pad, y + 16);
    return finish(root, note->frame().maxY() + 16);
}

const std::vector<Variant>& all() {
    static const std::vector<Variant> variants = {
        {"A", "Stage Cards",
         "The incumbent's own grammar, in our design language: one rounded card per section, a hero figure in each, "
         "the hourly strip inside Weather. The safest read; the most chrome.",
         [](const CombinedPanelFixture& f) { return stageCards(f); }},
        {"B", "Marquee",
         "Time is the headline, everything else is a caption. One flat surface, no cards: a giant clock, then weather "
         "and battery as single quiet lines. The calmest and the fastest to read.",
         &marquee},
        {"C", "Ledger",
         "Maximum facts per inch: gold eyebrows over label/value rows, no heroes, no pictures. The dropdown as an "
         "instrument panel rather than a poster.",
         &ledger},
        {"D", "Dials",
         "The incumbent's dial-ring grammar applied to OUR data: battery, the day's progress, and the temperature as "
         "three rings, details beneath. The most visual; the least textual.",
         &dials},
        {"E", "The Bar, Unfolded",
         "The dropdown is the bar item magnified: one strip row per folded readout, same order as the bar, each with a "
         "disclosure. The most literal answer to 'what is inside the Combined item'.",
         &barUnfolded},
    };
    return variants;
}

} // namespace CombinedPanelVariants
} // namespace orv
