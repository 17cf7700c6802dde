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

} // namespace CombinedPanelVariants
} // namespace orv
