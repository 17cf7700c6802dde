#include "Orvelline/curtain/LogoLook.hpp"

#include <cmath>
#include <cstdlib>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/RowPanelHooks.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/conceal27/ConcealPlan27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/CurtainAutoClose.hpp"
#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/OrvellineMark.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/TextField.hpp"

namespace orv::LogoLook {

using platform::Color;
using platform::Context;
using platform::Defaults;
using platform::Font;
using platform::Image;
using platform::Rect;

namespace {
std::weak_ptr<platform::ui::StatusBarButton> gButton;
std::optional<State> gShown;
bool gWatching = false;

const char* numberWord(int n) {
    static const char* words[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    return n >= 1 && n <= 9 ? words[n - 1] : nullptr;
}

std::string word(int n) {
    if (const char* w = numberWord(n)) return w;
    return std::to_string(n);
}

// A move's drag opens the curtain and closes it again when the item lands:
// the hint to close it would point at a curtain already closed, and it is
// shown only once.
bool opensForItsOwnDrag(StageCause cause) { return cause == StageCause::tileDrag || cause == StageCause::rowMove; }

double measured(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    return std::ceil(platform::text::width(*text, countFont()));
}

void showHintOnce(const std::string& key, const std::string& text, const std::string& note) {
    auto& d = Defaults::standard();
    if (d.getBool(key).value_or(false)) return;
    auto b = gButton.lock();
    if (!b || !b->window() || !b->window()->isVisible()) return;
    // Shown by a click: the mark goes to the preferences' writer.
    d.setSoon(key, platform::Value(true));
    platform::TextAttributes attrs;
    attrs.font = Font::system(12);
    attrs.color = Color::label();
    auto label = platform::ui::TextField::label(platform::AttributedString(text, attrs));
    const platform::Size fit = label->intrinsicContentSize();
    auto content = std::make_shared<platform::ui::View>(Rect(0, 0, fit.width + 24, fit.height + 16));
    label->setFrame({12, 8, fit.width, fit.height});
    content->addSubview(label);
    auto pop = platform::ui::Popover::make();
    pop->animates = false;
    pop->behavior = platform::ui::PopoverBehavior::ApplicationDefined;
    pop->setContentView(content);
    pop->show(b->bounds(), b, platform::ui::RectEdge::MinY);
    EventLog::record("logo.hint", "shown once: " + note);
    platform::MainLoop::postAfter(8, [pop] { pop->close(); });
}
} // namespace

const char* rawValue(ClosedColor c) { return c == ClosedColor::black ? "black" : "gold"; }
const char* rawValue(Style s) { return s == Style::chevron ? "chevron" : "curtain"; }
std::string name(ClosedColor c) { return c == ClosedColor::black ? "Black" : "Gold"; }
std::string detail(ClosedColor c) {
    return c == ClosedColor::black
               ? "The curtain matches your other menu bar icons: black, or white on a dark bar."
               : "The curtain is Orvelline gold, open or closed, the one colored icon on your bar.";
}
std::string name(Style s) { return s == Style::chevron ? "macOS chevron" : "Curtain"; }
std::string detail(Style s) {
    return s == Style::chevron
               ? "A click shows hidden icons in a strip under the bar, the way macOS does; the bar stays as it is."
               : "A click opens the curtain: hidden icons come back on the bar, left of the button.";
}

Color barGold() {
    return Color::dynamic([](const platform::Appearance& a) {
        auto m = a.bestMatch({platform::Appearance::aquaName, platform::Appearance::darkAquaName});
        if (m && *m == platform::Appearance::darkAquaName) return Chrome::goldDark.srgb();
        return Color::srgb(0.455, 0.345, 0.184);
    });
}

Font countFont() { return Font::monospacedDigit(12, platform::FontWeight::Semibold); }

State state(bool collapsed, bool enabled, std::optional<int> count, std::optional<int> hidden, ClosedColor color,
            Style style, bool stripOpen) {
    const int amount = hidden ? *hidden : count ? *count : 1;
    State s;
    s.closed = enabled && collapsed && !(style == Style::chevron && stripOpen) && amount > 0;
    if (s.closed && count && *count > 0) s.count = count;
    s.color = color;
    s.style = style;
    s.curtain = enabled;
    return s;
}

std::optional<std::string> countText(std::optional<int> count) {
    if (!count || *count < 1) return std::nullopt;
    if (*count > 99) return std::string("99+");
    return std::to_string(*count);
}

int hiddenCount(const std::vector<ConcealRow>& rows, RevealLevel27 level, bool perApp, const std::string& own,
                const std::set<std::string>& room) {
    std::vector<ConcealRow> rest;
    for (auto& r : rows)
        if (r.bundle != own) rest.push_back(r);
    if (perApp) {
        auto set = ConcealPlan27::concealed(rest, level, {own});
        if (level == RevealLevel27::allHidden)
            for (auto& b : room)
                if (b != own) set.insert(b);
        int n = 0;
        for (auto& r : rest) n += set.count(r.bundle) ? 1 : 0;
        return n;
    }
    int n = 0;
    for (auto& r : rest) {
        switch (level) {
        case RevealLevel27::allHidden: n += r.side == PlanSide::hide || r.side == PlanSide::alwaysHide; break;
        case RevealLevel27::rowOneShown: n += r.side == PlanSide::alwaysHide; break;
        case RevealLevel27::allShown: break;
        }
    }
    return n;
}

int clickReveals(const std::vector<ConcealRow>& rows, bool perApp, const std::string& own,
                 const std::set<std::string>& room) {
    const int n = hiddenCount(rows, RevealLevel27::allHidden, perApp, own, room) -
                  hiddenCount(rows, RevealLevel27::rowOneShown, perApp, own, {});
    return std::max(0, n);
}

std::string hintText(int n) {
    return "The curtain is hiding " + word(n) + " menu bar icon" + (n == 1 ? "" : "s") + ". Click it to show " +
           (n == 1 ? "it" : "them") + ".";
}

Layout layout(const State& s) {
    if (!s.curtain) return {markSide, 0};
    double w = measured(std::string("88"));
    if (s.closed && s.count) w = std::max(w, measured(countText(s.count)));
    return {textX + w + 3, 0};
}

std::string toolTip(const State& s) {
    // Says what a click does: on the laptop it opens Row 1, whatever the curtain shows.
    if (s.opensRows) {
        if (s.rowsOpen) return "Click to close Row 1";
        if (!s.closed || !s.count) return "Click to show Row 1";
        const int n = *s.count;
        return "Click to show " + word(n) + " hidden item" + (n == 1 ? "" : "s") + " in Row 1";
    }
    if (!s.curtain) return "Orvelline: click to open your menu bar";
    if (!s.closed) return "Click to close";
    if (!s.count) return "Click to show the hidden items";
    const int n = *s.count;
    return "Click to show " + word(n) + " hidden item" + (n == 1 ? "" : "s");
}

void drawChevron(Context& ctx, const Rect& rect, const Color& color, bool pointingLeft) {
    const double x0 = rect.minX() + (rect.width() - 12) / 2;
    const double y0 = rect.minY() + (rect.height() - 11.5) / 2;
    ctx.setStrokeColor(color);
    ctx.setLineWidth(2);
    ctx.setLineCap(platform::LineCap::Round);
    ctx.setLineJoin(platform::LineJoin::Round);
    for (double x : {x0, x0 + 5.5}) {
        platform::Path p;
        if (pointingLeft) p.moveTo({x + 5.5, y0 + 1}).lineTo({x + 1, y0 + 5.75}).lineTo({x + 5.5, y0 + 10.5});
        else p.moveTo({x + 1, y0 + 1}).lineTo({x + 5.5, y0 + 5.75}).lineTo({x + 1, y0 + 10.5});
        ctx.stroke(p);
    }
}

Image image(const State& s) {
    if (!s.curtain) {
        auto mark = orvellineMark(markSide);
        Image img = mark ? *mark : *Image::withHandler({markSide, markSide}, true, [](Context&, const Rect&) {
            return true;
        });
        img.setAccessibilityDescription("Orvelline");
        return img;
    }
    const auto text = s.closed ? countText(s.count) : std::nullopt;
    const Layout l = layout(s);
    auto img = Image::withHandler({l.width, markSide}, true, [s, text, l](Context& ctx, const Rect&) {
        const Color color = s.color == ClosedColor::black ? Color::black() : barGold();
        const Rect mark(l.markX, 0, markSide, markSide);
        if (s.style == Style::chevron) drawChevron(ctx, mark, color, s.closed);
        else drawOrvellineMark(ctx, mark, color, s.closed, !s.closed);
        if (text) {
            const Font f = countFont();
            platform::TextAttributes attrs;
            attrs.font = f;
            attrs.color = color;
            platform::TextLayout t(platform::AttributedString(*text, attrs));
            const double cap = f.capHeight();
            const double baselineY = (markSide - cap) / 2 + cap;
            // The layout's top sits one ascender above the baseline.
            ctx.save();
            t.draw(ctx, {l.markX + textX, baselineY - t.firstBaseline()});
            ctx.restore();
        }
        return true;
    });
    img->setTemplate(s.color == ClosedColor::black);
    std::string d;
    if (!s.closed) d = "Orvelline, curtain open";
    else if (!s.count) d = "Orvelline, icons hidden";
    else d = "Orvelline, " + std::to_string(*s.count) + " icon" + (*s.count == 1 ? "" : "s") + " hidden";
    img->setAccessibilityDescription(d);
    return *img;
}

Style style() {
    auto v = Defaults::standard().getString(styleKey);
    return v && *v == "chevron" ? Style::chevron : Style::curtain;
}

void setStyle(Style s) { Defaults::standard().set(styleKey, platform::Value(std::string(rawValue(s)))); }

ClosedColor closedColor() {
    auto v = Defaults::standard().getString(colorKey);
    return v && *v == "black" ? ClosedColor::black : ClosedColor::gold;
}

void setClosedColor(ClosedColor c) { Defaults::standard().set(colorKey, platform::Value(std::string(rawValue(c)))); }

void setButton(const std::shared_ptr<platform::ui::StatusBarButton>& button) {
    // A new button (a rebuild of the own items) starts with the plain mark:
    // what was drawn on the old one says nothing about it.
    if (gButton.lock() != button) gShown.reset();
    gButton = button;
}
std::shared_ptr<platform::ui::StatusBarButton> button() { return gButton.lock(); }
std::optional<State> shown() { return gShown; }

void refresh() {
    auto b = gButton.lock();
    if (!b) return;
    const bool collapsed = Curtain::collapsed();
    const bool enabled = Curtain::isEnabled();
    std::optional<std::vector<ConcealRow>> rows;
    if (collapsed && enabled) rows = Curtain::concealRowsIfRead();
    const std::string own = ORVELLINE_BUNDLE();
    std::optional<int> count, hidden;
    if (rows) {
        const bool perApp = Concealer27::inUse();
        const auto& room = Concealer27::shared().roomApps;
        count = clickReveals(*rows, perApp, own, room);
        hidden = hiddenCount(*rows, RevealLevel27::allHidden, perApp, own, room);
    }
    const bool stripOpen = RowPanelHooks::isOpen && RowPanelHooks::isOpen();
    State target = state(collapsed, enabled, count, hidden, closedColor(), style(), stripOpen);
    // As the shell's click does: the chevron's closed curtain opens the strip
    // on its own terms, else the laptop's setting sends a click to Row 1.
    if (!(target.style == Style::chevron && enabled && collapsed)) {
        const auto stored = Defaults::standard().get(OwnItems::logoOpensRowsKey);
        target.opensRows = OwnItems::logoOpensRows(OwnItems::isPortableMode(),
                                                   stored && stored->isBool() ? std::optional<bool>(stored->asBool())
                                                                              : std::nullopt);
        target.rowsOpen = target.opensRows && stripOpen;
    }
    const std::optional<State> previous = gShown;
    if (!previous || *previous != target) {
        b->setImage(image(target));
        // The sign-in and permission-loss tooltips stand until their owners lift them.
        const std::string& tip = b->toolTip();
        if (tip.rfind("Orvelline: sign in again", 0) != 0 && tip.rfind("Orvelline lost ", 0) != 0)
            b->setToolTip(toolTip(target));
        gShown = target;
    }
    CurtainAutoClose::sync();
    const bool justOpened =
        enabled && previous && previous->closed && !(collapsed && !(style() == Style::chevron && stripOpen));
    if (justOpened && !collapsed) ButtonSide27::noteCurtainOpened();
    if (quiet) return;
    if (target.closed && target.count) {
        showHintOnce(hintKey, hintText(*target.count), std::to_string(*target.count) + " icons behind the curtain");
    } else if (justOpened && !opensForItsOwnDrag(CurtainState::lastCause())) {
        showHintOnce(openHintKey, "Click here to close", "the curtain was opened");
    }
}

void watchSetting() {
    if (gWatching) return;
    gWatching = true;
    for (const char* key : {colorKey, styleKey, OwnItems::logoOpensRowsKey})
        Defaults::standard().observeKey(key, [](const std::optional<platform::Value>&) {
            platform::MainLoop::post([] { refresh(); });
        });
}

void resetForTests() {
    gButton.reset();
    gShown.reset();
    quiet = false;
}

} // namespace orv::LogoLook
