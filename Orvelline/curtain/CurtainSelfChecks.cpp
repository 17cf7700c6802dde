#include "Orvelline/curtain/CurtainSelfChecks.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Orvelline/curtain/CurtainAutoClose.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Appearance.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"

namespace orv::CurtainSelfChecks {
namespace {

using platform::Color;
using platform::Rect;
using namespace LogoLook;

std::string whole(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

std::string twoDecimals(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

Color hex(unsigned rgb) {
    return Color::srgb(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

std::string hexText(unsigned rgb) {
    char b[8];
    std::snprintf(b, sizeof b, "%06X", rgb);
    return b;
}

} // namespace

void logoLook(CheckList& c) {
    const auto gold = ClosedColor::gold;
    const State nine = state(true, true, 9, std::nullopt, gold);
    c.check("the curtain shut with icons behind it draws closed, with the count",
            nine.closed && nine.count == 9 && nine.color == gold && nine.curtain && nine.style == Style::curtain);
    c.check("the curtain open draws the everyday mark, whatever is counted",
            !state(false, true, 9, std::nullopt, gold).closed);
    c.check("shut with nothing behind it is the everyday mark too", !state(true, true, 0, std::nullopt, gold).closed);
    const State unread = state(true, true, std::nullopt, std::nullopt, gold);
    c.check("a count not read yet still draws the closed curtain, without a number", unread.closed && !unread.count);
    c.check("hiding switched off never draws closed", !state(true, false, 4, std::nullopt, gold).closed);
    const State row2 = state(true, true, 0, 3, gold);
    c.check("only Row 2 hidden: the curtain is drawn closed, with no number (a click shows nothing new)",
            row2.closed && !row2.count);
    c.check("negative control: nothing hidden anywhere still draws open", !state(true, true, 0, 0, gold).closed);

    const std::string own = ORVELLINE_BUNDLE();
    using R = ConcealRow;
    const std::vector<R> r2 = {{"com.zentrova.hub", PlanSide::hide}, {"com.cleanshot", PlanSide::hide},
                               {"com.cleanshot", PlanSide::hide},    {"com.claude", PlanSide::alwaysHide},
                               {"com.quenlow", PlanSide::keep},      {own, PlanSide::hide}};
    c.check("the count reads as digits and caps at 99+",
            countText(9) == "9" && countText(140) == "99+" && !countText(0) && !countText(std::nullopt));
    c.check("macOS 27 counts every icon of each hidden app, never Orvelline's own",
            hiddenCount(r2, RevealLevel27::allHidden, true, own) == 4);
    c.check("with the curtain open only Row 2 is behind it", hiddenCount(r2, RevealLevel27::rowOneShown, true, own) == 1);
    c.check("the count is what a click shows: Row 1 icons, never Row 2 (macOS 27 and earlier)",
            clickReveals(r2, true, own) == 3 && clickReveals(r2, false, own) == 3);
    c.check("control: with nothing in Row 2 the count is every hidden icon",
            clickReveals({{"com.a", PlanSide::hide}, {"com.b", PlanSide::hide}, {"com.c", PlanSide::keep}}, false,
                         own) == 2);
    c.check("an icon parked below every bar (measured y 1068 against the button's 3) is not counted; one on the bar "
            "is, on any screen",
            !onButtonsBar(1068, 3) && onButtonsBar(3.5, 3) && onButtonsBar(1203, 1203));
    c.check("the hint spells out one through nine and never opens on a digit",
            hintText(9) == "The curtain is hiding nine menu bar icons. Click it to show them." &&
                hintText(1) == "The curtain is hiding one menu bar icon. Click it to show it." &&
                hintText(12) == "The curtain is hiding 12 menu bar icons. Click it to show them.");

    // The logo's gold resolves per appearance inside the measurement.
    const auto light = platform::Appearance::aquaName;
    const auto dark = platform::Appearance::darkAquaName;
    for (unsigned bar : {0xDADADAu, 0xECECECu}) {
        const double g = Theme::contrast(barGold(), hex(bar), light);
        c.check("Gold on a light bar #" + hexText(bar) + " clears 4.5:1 (" + twoDecimals(g) + ")", g >= 4.5);
        const double b = Theme::contrast(Color::srgb(0, 0, 0, 0.85), hex(bar), light);
        c.check("Black on a light bar #" + hexText(bar) + " clears 4.5:1 (" + twoDecimals(b) + ")", b >= 4.5);
    }
    for (unsigned bar : {0x1E1E1Eu, 0x2C2C2Eu}) {
        const double g = Theme::contrast(barGold(), hex(bar), dark);
        c.check("Gold on a dark bar #" + hexText(bar) + " clears 4.5:1 (" + twoDecimals(g) + ")", g >= 4.5);
        const double w = Theme::contrast(Color::srgb(1, 1, 1, 0.85), hex(bar), dark);
        c.check("Black (white on a dark bar) on #" + hexText(bar) + " clears 4.5:1 (" + twoDecimals(w) + ")",
                w >= 4.5);
    }
    const double panel = Theme::contrast(hex(0x816234), hex(0xDADADA), light);
    c.check("control: the panel gold #816234 FAILS the floor on the measured bar (" + twoDecimals(panel) + ")",
            panel < 4.5);
    const double darkOnLight = Theme::contrast(Chrome::goldDark.srgb(), hex(0xDADADA), light);
    c.check("control: the dark-bar gold on a light bar FAILS (" + twoDecimals(darkOnLight) + ")", darkOnLight < 4.5);

    const State open = state(false, true, 9, 9, gold);
    const State thirteen = state(true, true, 13, 13, gold);
    const double w = layout(open).width;
    const std::vector<double> widths = {w, layout(nine).width, layout(thirteen).width, layout(unread).width};
    c.check("open, closed with nine, closed with 13 and closed uncounted are one width ([" + whole(widths[0]) + ", " +
                whole(widths[1]) + ", " + whole(widths[2]) + ", " + whole(widths[3]) + "])",
            widths[1] == w && widths[2] == w && widths[3] == w);
    c.check("the mark sits at the same x in every curtain state",
            layout(open).markX == layout(nine).markX && layout(nine).markX == layout(unread).markX);
    c.check("the drawn picture is the width the layout says, open and closed",
            image(open).size().width == w && image(nine).size().width == w);
    c.check("control: a count past 99 is the one state that widens the slot",
            layout(state(true, true, 140, 140, gold)).width > w);
    c.check("control: with hiding off the button is the plain 18pt mark",
            layout(state(true, false, 9, 9, gold)).width == 18);
    c.check("the open curtain draws in the chosen color: Gold is not a template, Black is",
            !image(open).isTemplate() && image(state(false, true, 9, 9, ClosedColor::black)).isTemplate());
    c.check("hover text: open says how to close, closed says what a click shows",
            toolTip(open) == "Click to close" && toolTip(nine) == "Click to show nine hidden items" &&
                toolTip(thirteen) == "Click to show 13 hidden items" &&
                toolTip(state(true, true, 1, 1, gold)) == "Click to show one hidden item");
    const State chevShut = state(true, true, 9, 9, gold, Style::chevron);
    const State chevStrip = state(true, true, 9, 9, gold, Style::chevron, true);
    const State chevOpen = state(false, true, 9, 9, gold, Style::chevron);
    c.check("the chevron style is the curtain's width with its mark at the same x, shut, strip open and curtain open",
            layout(chevShut).width == layout(nine).width && layout(chevStrip).width == w &&
                layout(chevOpen).width == w && layout(chevShut).markX == layout(nine).markX &&
                layout(chevStrip).markX == layout(open).markX);
    c.check("the chevron's open strip draws the button open, with no count, and says how to close",
            !chevStrip.closed && !chevStrip.count && toolTip(chevStrip) == "Click to close");
    c.check("control: in the curtain style an open strip changes nothing about the button",
            state(true, true, 9, 9, gold, Style::curtain, true) == nine);
    // The style as stored, read in a scratch domain of this run.
    bool styleReads = false;
    if (ScratchSuite scratch("orvelline.selftest.logostyle"); auto* d = scratch.defaults()) {
        auto read = [&] {
            auto v = d->getString(styleKey);
            return v && *v == "chevron" ? Style::chevron : Style::curtain;
        };
        const bool unset = read() == Style::curtain;
        d->set(styleKey, platform::Value(std::string("")));
        const bool empty = read() == Style::curtain;
        d->set(styleKey, platform::Value(std::string("Chevron")));
        const bool unknown = read() == Style::curtain;
        d->set(styleKey, platform::Value(std::string("chevron")));
        const bool chevron = read() == Style::chevron;
        styleReads = unset && empty && unknown && chevron;
    }
    c.check("the stored style reads Curtain when unset or unknown", styleReads);
    c.check("the chevron draws in the chosen color: Gold is not a template, Black is",
            !image(chevShut).isTemplate() &&
                image(state(true, true, 9, 9, ClosedColor::black, Style::chevron)).isTemplate());
}

void autoClose(CheckList& c) {
    using namespace CurtainAutoClose;
    using W = Window;
    const double t0 = 1'780'000'000;
    const Rect b1(0, 0, 1920, 30), b2(218, 1200, 1512, 33), strip(0, 30, 1920, 46);
    const std::vector<Rect> both{b1, b2};

    const Decision start = decide(true, true, false, false, std::nullopt, t0);
    c.check("1. the pointer leaves the bar: the timer starts and closes the curtain at 15 seconds, not before",
            start.deadline == t0 + 15 && !start.close && !decide(true, true, false, false, t0 + 15, t0 + 14.9).close &&
                decide(true, true, false, false, t0 + 15, t0 + 15).close);
    const Decision back = decide(true, true, true, false, t0 + 15, t0 + 10);
    const Decision again = decide(true, true, false, false, std::nullopt, t0 + 12);
    c.check("2. the pointer comes back: the timer is cancelled and starts over when it leaves again",
            !back.deadline && !back.close && again.deadline == t0 + 27 &&
                !decide(true, true, false, false, again.deadline, t0 + 20).close);
    const Decision held = decide(true, true, false, true, t0 + 15, t0 + 16);
    const Decision released = decide(true, true, false, false, held.deadline, t0 + 30);
    c.check("3. a seated item's menu is open: the curtain stays open past the deadline, and the 15 seconds start "
            "when the menu closes",
            !held.deadline && !held.close && released.deadline == t0 + 45 && !released.close);
    c.check("control: switched off, it never closes", !decide(true, false, false, false, t0 - 99, t0).close);
    const Decision shut = decide(false, true, false, false, std::nullopt, t0);
    c.check("control: a curtain already closed runs no timer", !shut.deadline && !shut.close);
    c.check("the pointer on either bar is on the bar, its bottom edge included",
            pointerOnBar({500, 10}, both) && pointerOnBar({500, 31}, both) && pointerOnBar({300, 1210}, both));
    c.check("control: below the bar, or beside the laptop's shorter bar, is off it",
            !pointerOnBar({500, 40}, both) && !pointerOnBar({100, 1210}, both));
    const std::vector<W> list = {{24, b1, false}, {24, b2, false}, {21, Rect(0, 0, 1920, 1200), false},
                                 {1000, Rect(704, 586, 512, 614), false}, {0, Rect(0, 30, 1920, 1170), false}};
    c.check("the bars are read from the window list", bars(list) == both);
    c.check("control: the window list as measured at 2:24pm (no menu open) holds nothing open", !menuOpen(list, both));
    auto plus = [&](W w) {
        auto more = list;
        more.push_back(w);
        return menuOpen(more, both);
    };
    c.check("a pop-up menu anywhere holds the curtain open", plus({101, Rect(1200, 30, 240, 300), false}));
    c.check("a panel hanging from the bar holds it open", plus({3, Rect(1300, 31, 320, 400), false}));
    c.check("Orvelline's own window holds it open", plus({0, Rect(400, 200, 600, 500), true}));
    const std::vector<W> decoys = {{1000, Rect(700, 31, 200, 40), false}, {0, Rect(0, 30, 800, 600), false},
                                   {25, Rect(1500, 0, 24, 30), false}};
    c.check("decoys: a dictation pill, a normal window under the bar and an icon's own bar window hold nothing",
            !menuOpen(decoys, {b1}));
    c.check("the pointer over the open strip is on the bar", pointerOnBar({900, 50}, {b1, strip}));
    auto withStrip = decoys;
    withStrip.push_back({101, strip, true});
    const bool stripAlone = withoutStrip(withStrip, strip) == decoys && !menuOpen(withoutStrip(withStrip, strip), {b1});
    auto withOwn = withStrip;
    withOwn.push_back({0, Rect(400, 200, 600, 500), true});
    c.check("the strip's own window is left out of what holds the timer, and only it",
            stripAlone && menuOpen(withoutStrip(withOwn, strip), {b1}));
    c.check("control: with no strip the window list is untouched", withoutStrip(withOwn, std::nullopt) == withOwn);
}

} // namespace orv::CurtainSelfChecks
