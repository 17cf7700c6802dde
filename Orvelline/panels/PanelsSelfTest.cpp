#include "Orvelline/panels/PanelsSelfTest.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "Orvelline/panels/MeetingLink.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Window.hpp"

namespace orv::PanelsSelfTest {

using namespace platform;
using ui::TextField;
using ui::View;

std::function<std::optional<SeatProbes>()>& seatProbes() {
    static std::function<std::optional<SeatProbes>()> hook;
    return hook;
}

// ---- Probes ------------------------------------------------------------------------

namespace probes {

namespace {
void walk(View& view, const std::function<void(View&)>& fn) {
    for (const auto& sub : view.subviews()) {
        fn(*sub);
        walk(*sub, fn);
    }
}
double measured(const TextField& l) { return std::ceil(text::width(l.text(), l.font())); }
} // namespace

std::vector<std::string> texts(View& view) {
    std::vector<std::string> out;
    walk(view, [&](View& v) {
        if (auto* l = dynamic_cast<TextField*>(&v)) out.push_back(l->displayedText().string());
        else if (auto* b = dynamic_cast<ui::Button*>(&v); b && !b->title().empty()) out.push_back(b->title());
    });
    return out;
}

Labels labels(View& view) {
    Labels out;
    walk(view, [&](View& v) {
        if (auto* l = dynamic_cast<TextField*>(&v)) out.push_back(l);
    });
    return out;
}

Labels drawn(View& view) {
    Labels out;
    for (auto* l : labels(view))
        if (l->identifier() == Panel::deviceNameId) out.push_back(l);
    return out;
}

bool fits(const TextField& label) { return measured(label) <= label.frame().size.width; }

bool whole(const Labels& ls) {
    for (const auto* l : ls)
        if (!fits(*l)) return false;
    return true;
}

std::vector<std::string> clipped(View& view) {
    std::vector<std::string> out;
    for (auto* l : labels(view)) {
        // A field a person types into scrolls its text rather than cutting it.
        if (l->isEditable() || l->isHiddenOrHasHiddenAncestor() || l->identifier() == Panel::mayShortenId ||
            l->frame().width() <= 0)
            continue;
        const auto shown = l->displayedText();
        if (shown.empty()) continue;
        // Said in the terms the label draws in: its whole text in its font
        // against its frame less the text inset; one line is cut when it is
        // wider than that, wrapped lines when some are dropped.
        const Size frame = l->frame().size;
        const double room = frame.width - 2 * TextField::textInset;
        const auto pt = [](double v) { return std::to_string(std::lround(v)) + "pt"; };
        std::string why;
        if (l->maximumNumberOfLines() == 1) {
            const double need = TextLayout(shown).size().width;
            if (need > room + 0.1) why = "needs " + pt(need) + ", has " + pt(room);
        } else if (l->isTruncated()) {
            why = "needs " + pt(TextLayout(shown, room).size().height) + " of height, has " + pt(frame.height);
        }
        if (why.empty()) continue;
        out.push_back("\"" + shown.string() + "\" " + why);
    }
    return out;
}

void checkNothingCut(View& view, const std::string& name, const Check& check) {
    const auto cut = clipped(view);
    std::string listed;
    for (const auto& c : cut) listed += (listed.empty() ? " (" : "; ") + c;
    check(name + ": no value or hero text is cut" + (listed.empty() ? "" : listed + ")"), cut.empty());
}

bool clearOfNumber(View& view, const Labels& names) {
    std::optional<double> top;
    for (const auto& sub : view.subviews()) {
        auto* l = dynamic_cast<TextField*>(sub.get());
        if (!l || l->identifier() == Panel::deviceNameId) continue;
        top = std::max(top.value_or(-1e9), l->frame().maxY());
    }
    if (!top) return false;
    for (const auto* n : names)
        if (n->frame().minY() < *top || n->frame().maxY() > view.frame().size.height) return false;
    return true;
}

std::string plain(const std::string& text) {
    std::string out;
    const std::string nb = "\u2011";
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, nb.size(), nb) == 0) {
            out += '-';
            i += nb.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

int distinctColors(const Bitmap& bitmap) {
    const auto px = bitmap.pixels();
    std::set<uint32_t> seen;
    for (int y = 0; y < px.height; y += 3)
        for (int x = 0; x < px.width; x += 3) {
            const auto c = px.at(x, y);
            seen.insert(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]));
        }
    return int(seen.size());
}

std::string renderFolder() { return fs::tempDir() + "orvelline-panels/"; }

std::vector<std::string> cutWhenDrawn(View& view, const std::vector<std::string>& drawnCut) {
    // A name from outside (a device's, shortened in its middle) and a field
    // a person types into may be cut; every other text was written whole.
    std::set<std::string> outside;
    for (auto* l : labels(view))
        if (l->isEditable() || l->identifier() == Panel::deviceNameId) outside.insert(l->displayedText().string());
    std::vector<std::string> out;
    for (const auto& t : drawnCut)
        if (!outside.count(t) && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

void checkNothingDrawnCut(View& view, const std::string& name, const std::vector<std::string>& drawnCut,
                          const Check& check) {
    const auto cut = cutWhenDrawn(view, drawnCut);
    std::string listed;
    for (const auto& c : cut) listed += (listed.empty() ? " (\"" : "\"; \"") + c;
    check(name + ": no text is drawn cut with an ellipsis" + (listed.empty() ? "" : listed + "\")"), cut.empty());
}

void rasterise(View& view, const std::string& name, const Check& check, int minColors) {
    platform::text::EllipsisRecord drawnCut;
    const auto bitmap = view.renderBitmap();
    if (!bitmap) {
        check(name + ": rasterised", false);
        return;
    }
    const int colors = distinctColors(*bitmap);
    // A private folder: a link or another user's folder in the shared
    // temporary folder is refused, and the writer follows no link.
    std::string why;
    const std::string folder = renderFolder();
    if (!fs::makePrivateDir(folder.substr(0, folder.size() - 1), &why)) { // no slash: a link is seen as one
        check(name + ": PNG not written (" + why + ")", false);
    } else if (auto written = bitmap->writePNG(folder + name + ".png", true); !written) {
        check(name + ": PNG not written (" + written.error + ")", false);
    }
    check(name + ": draws real content (" + std::to_string(colors) + " distinct colors)", colors >= minColors);
    checkNothingCut(view, name, check);
    checkNothingDrawnCut(view, name, drawnCut.texts(), check);
}

} // namespace probes

std::map<std::string, Group>& groups() {
    static std::map<std::string, Group> table;
    return table;
}

Group registerGroup(const std::string& name, Group group) {
    if (!group) return unregisterGroup(name);
    return std::exchange(groups()[name], std::move(group));
}

Group unregisterGroup(const std::string& name) {
    const auto it = groups().find(name);
    if (it == groups().end()) return {};
    Group previous = std::move(it->second);
    groups().erase(it);
    return previous;
}

// ---- The run -------------------------------------------------------------------------

namespace {

struct Run {
    int failures = 0;
    void check(const std::string& label, bool ok) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", label.c_str());
        if (!ok) ++failures;
    }
    void leftOut(const std::string& group, const std::string& why) {
        std::printf("LEFT OUT %s: %s\n", group.c_str(), why.c_str());
    }
    // A registered group by name, or its LEFT OUT line.
    void group(const std::string& name, const std::string& what, const std::string& why) {
        const auto it = groups().find(name);
        if (it == groups().end()) return leftOut(what, why);
        it->second([this](const std::string& label, bool ok) { check(label, ok); });
    }
};

// The drawing's baseline: a plain view of a panel's size gives (almost) no
// colours, so a rasterised panel's count means something.
void emptyViewControl(Run& r) {
    View empty(Rect{0, 0, Panel::width, 300});
    const auto bitmap = empty.renderBitmap();
    if (!bitmap) return;
    r.check("negative control: an empty view of the same size draws nothing", probes::distinctColors(*bitmap) < 5);
}

void pressRule(Run& r) {
    using P = PanelPresenter;
    using R = P::PressResult;
    r.check("a press with nothing open opens the panel", P::press(false, false, std::nullopt, false, 10) == R::open);
    r.check("a press on another item, with its panel closed by that same press, opens it",
            P::press(false, false, std::nullopt, false, 0.0) == R::open);
    r.check("a press on another item while a panel still shows opens it", P::press(true, false, 1.0, false, 10) == R::open);
    r.check("a press on the open panel's own item closes it", P::press(true, true, 1.0, false, 10) == R::closeOnly);
    r.check("the press that just closed this item's panel does not reopen it",
            P::press(false, false, std::nullopt, true, 0.1) == R::ignoreToggleOff);
    r.check("the same item opens again once the toggle-off window has passed",
            P::press(false, false, std::nullopt, true, 0.5) == R::open);
    r.check("the second half of a double-click keeps the panel up", P::press(true, true, 0.1, false, 10) == R::keepOpen);
    r.check("negative control: a press on another item is never read as toggle-off",
            P::press(false, false, std::nullopt, false, 0.1) == R::open);
    r.check("negative control: a slow second press is a close, never a double-click",
            P::press(true, true, 0.4, false, 10) == R::closeOnly);
}

bool onLaptop(const std::optional<Rect>& r, const Rect& laptop) {
    if (!r) return false;
    const Point c{r->midX(), r->midY()};
    return c.x >= laptop.minX() && c.x <= laptop.maxX() && c.y >= laptop.minY() && c.y <= laptop.maxY();
}

void anchorAndCovering(Run& r) {
    using P = PanelPresenter;
    const Rect dell{0, 0, 1920, 1080}, laptop{87, -1133, 1736, 1133};
    const std::vector<P::ScreenFrames> screens = {{dell, {0, 0, 1920, 1049}}, {laptop, {87, -1133, 1736, 1093}}};
    const Rect onDell{1600, 1049, 30, 31};

    r.check("a click on the button's own bar hangs the panel from the button",
            !P::clickedBarRect(onDell, {1615, 1065}, screens));
    const auto own = P::clickedBarRect({1610, -33, 16, 22}, {1614, -23}, screens);
    r.check("a button on the laptop's own bar still gets our anchor (macOS misplaces it)",
            onLaptop(own, laptop) && std::fabs(own->maxX() - 1626) < 0.5);
    r.check("negative control: the same click on the Dell's bar keeps the button",
            !P::clickedBarRect(onDell, {1610, 1060}, screens));
    const auto a = P::clickedBarRect(onDell, {1503, -15}, screens);
    r.check("a click on the laptop bar opens the panel on the laptop, not the Dell", onLaptop(a, laptop));
    r.check("it sits under the item: the same distance from the right edge as on the Dell",
            a && std::fabs(a->maxX() - (1823 - 290)) < 0.5);
    r.check("it hangs from the laptop bar's own height under the camera housing (40 pt)",
            a && a->size.height == 40 && a->maxY() == laptop.maxY());
    const auto far = P::clickedBarRect(onDell, {400, -15}, screens);
    r.check("a click far from the mirrored spot centers the anchor on the click", far && std::fabs(far->midX() - 400) < 0.5);
    r.check("a button with no window at all still opens where the click was",
            onLaptop(P::clickedBarRect({0, 0, 0, 0}, {1503, -15}, screens), laptop));

    const Rect panel{1410, 34, 326, 599};
    const P::ScreenWindow sheet{"MenuBarAgent", 813, 26, {0, 0, 1736, 1133}, 1.0};
    r.check("the measured failure reproduces: a status-bar-level panel (25) sits under MenuBarAgent",
            P::coveredBy(panel, 25, 9061, {sheet}) == std::vector<std::string>{"MenuBarAgent (layer 26)"});
    r.check("the panel level clears the sheet: nothing above the panel", P::coveredBy(panel, 101, 9061, {sheet}).empty());
    r.check("the panel level is above the status bar and the measured sheet",
            ui::level::status < P::panelLevel && 26 < P::panelLevel);
    r.check("negative control: a higher window that misses the panel's center is not counted",
            P::coveredBy(panel, 25, 9061, {{"Other", 72616, 1000, {612, 519, 512, 614}, 1.0}}).empty());
    r.check("negative control: our own windows never count as covering the panel",
            P::coveredBy(panel, 25, 813, {sheet}).empty());
    r.check("negative control: a fully transparent window is not counted",
            P::coveredBy(panel, 25, 9061, {{"X", 1, 30, {0, 0, 1736, 1133}, 0}}).empty());

    r.check("negative control: a click on no display at all changes nothing",
            !P::clickedBarRect(onDell, {-5000, -5000}, screens));
}

void meetingLinks(Run& r) {
    auto hostOf = [](const std::vector<std::optional<std::string>>& texts) -> std::optional<std::string> {
        auto u = MeetingLink::find(texts);
        return u ? std::optional<std::string>(u->lowerHost()) : std::nullopt;
    };
    r.check("a bare Zoom url in the event's own url field",
            hostOf({" https://acme.zoom.us/j/81234567890?pwd=Qk9vTmVzdA \n"}) == "acme.zoom.us");
    r.check("a Google Meet link buried in the notes",
            hostOf({std::nullopt, std::nullopt, "Dial-in below.\nhttps://meet.google.com/abc-defg-hij\nSee you there."}) ==
                "meet.google.com");
    r.check("a Teams link in the location field",
            hostOf({std::nullopt, "https://teams.microsoft.com/l/meetup-join/19%3ameeting_NjQ%40thread.v2/0"}) ==
                "teams.microsoft.com");
    r.check("fields are searched in the order given (url wins over notes)",
            hostOf({"https://zoom.us/j/5550001111", std::nullopt, "https://meet.google.com/xyz-abcd-efg"}) == "zoom.us");
    r.check("negative control: an ordinary link is NOT a meeting",
            !hostOf({"https://docs.google.com/document/d/1AbCdEf/edit"}));
    r.check("negative control: a lookalike host does not match", !hostOf({"https://zoom.us.example.net/j/81234567890"}));
    r.check("negative control: no fields, no link", !hostOf({std::nullopt, std::nullopt, std::nullopt}));
    r.check("negative control: prose with no url at all", !hostOf({"Standup in the kitchen, bring coffee"}));
    r.check("a subdomain of a known host still joins", MeetingLink::isMeetingHost("acme.webex.com"));
}

void ownItemSeats(Run& r) {
    auto probesHook = seatProbes() ? seatProbes()() : std::nullopt;
    if (!probesHook) {
        r.leftOut("own-item seats", "the bar's seat services are not wired into this run");
        return;
    }
    const SeatProbes& p = *probesHook;
    using Seats = SeatProbes::Seats;
    const Seats snapshot = {{"orvelline.weather", 174}, {"orvelline.metrics", 66}};
    const Seats current = {{"orvelline.metrics", 66}};
    const double anchor = p.defaultSeparatorPosition;
    r.check("an eaten seat is found with its remembered value (the 127->128 weather case)",
            p.eatenSeats(current, snapshot) == Seats{{"orvelline.weather", 174}});
    r.check("negative control: a surviving seat is never rewritten", p.eatenSeats(snapshot, snapshot).empty());
    r.check("an empty snapshot restores nothing (first launch is not a restore)", p.eatenSeats(current, {}).empty());
    r.check("the shipping rebuild order puts the restore between teardown and creation",
            p.restoreIsLoadBearing(p.rebuildPhaseOrder));
    r.check("negative control: restore BEFORE teardown (the shape shipped until build 162) fails",
            !p.restoreIsLoadBearing({"snapshot", "restore", "teardown", "create"}));
    r.check("negative control: a rebuild with no restore at all fails",
            !p.restoreIsLoadBearing({"snapshot", "teardown", "create"}));
    r.check("negative control: restoring after creation is too late",
            !p.restoreIsLoadBearing({"snapshot", "teardown", "create", "restore"}));
    std::vector<std::string> steps;
    p.rebuildPreservingSeats([&] { steps.push_back("teardown"); }, [&] { steps.push_back("create"); });
    r.check("rebuildPreservingSeats really tears down before it creates",
            steps == std::vector<std::string>{"teardown", "create"});
    const auto seeded = p.seatToSeed("orvelline.battery", std::nullopt, std::nullopt, anchor);
    r.check("a readout created with no seat at all is given one (the measured battery case)", seeded.has_value());
    r.check("and it lands on the visible side of the divider, not behind it", seeded.value_or(INFINITY) < anchor);
    r.check("and nowhere near the always-hidden section that swallowed it", seeded.value_or(INFINITY) < anchor + 19092);
    r.check("negative control: an item that already has a seat is left alone",
            !p.seatToSeed("orvelline.battery", 1437, 110, anchor));
    r.check("a remembered position is restored in preference to the ladder default",
            p.seatToSeed("orvelline.battery", std::nullopt, 110, anchor) == std::optional<double>(110));
    r.check("negative control: an item the ladder does not know gets no invented seat",
            !p.seatToSeed("orvelline.not-an-item", std::nullopt, std::nullopt, anchor));
    for (const char* name : {"orvelline.clock", "orvelline.weather", "orvelline.metrics", "orvelline.combined",
                             "orvelline.logo"}) {
        const auto seat = p.seatToSeed(name, std::nullopt, std::nullopt, anchor);
        r.check(std::string(name) + " is seeded onto the visible side too", seat && *seat < anchor);
    }
}

} // namespace

int run() {
    Run r;
    pressRule(r);
    anchorAndCovering(r);
    r.group("weather", "weather panel, sun times, daylight, day section, chance of rain, wind arrows, daily URL, fetching state",
            "the weather panel comes with the weather item");
    r.group("battery panel", "battery panel content, full names, microphone, long-value rows, AirPods, no battery, the Mac's name",
            "the battery panel comes with the battery item");
    r.group("metrics", "metrics panel", "the metrics panel comes with the metrics item");
    meetingLinks(r);
    emptyViewControl(r);
    r.group("battery history", "battery history and its section", "the battery history checks are not registered");
    r.group("weather drawings", "drawings of the weather panels", "the weather panel comes with the weather item");
    r.group("battery drawing", "drawing of the battery panel", "the battery panel comes with the battery item");
    r.group("metrics drawing", "drawing of the metrics panel", "the metrics panel comes with the metrics item");
    std::printf("panels rendered to %s\n", probes::renderFolder().c_str());
    ownItemSeats(r);
    std::printf("\n");
    if (r.failures == 0) std::printf("ALL CHECKS PASSED\n");
    else std::printf("%d FAILURE(S)\n", r.failures);
    std::fflush(stdout);
    return r.failures == 0 ? 0 : 1;
}

} // namespace orv::PanelsSelfTest
