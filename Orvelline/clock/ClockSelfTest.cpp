#include "Orvelline/clock/ClockSelfTest.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "Orvelline/clock/BoundaryTicker.hpp"
#include "Orvelline/clock/CalendarGlyph.hpp"
#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/clock/ClockServices.hpp"
#include "Orvelline/clock/ClockTicker.hpp"
#include "Orvelline/clock/LaunchPriority.hpp"
#include "Orvelline/clock/WorldClock.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/DoubleText.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/priority/Priority.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/sampler/HostLoad.hpp"

namespace orv::ClockSelfTest {
namespace {

using Kind = ClockToken::Kind;
using platform::Clock;
using platform::MainLoop;

constexpr double kWaitLimit = 5.0;
// Processor wait during the live ticks past which their lateness is the
// scheduler's, not the ticker's.
constexpr double kHeldBackLimit = 0.1;

std::string fixed(const char* pattern, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, v);
    return buf;
}

// Spins the main loop in slices until `done` holds or `limit` seconds passed.
template <class Done>
void spin(Done done, double slice, double limit = kWaitLimit) {
    const double end = Clock::uptime() + limit;
    while (!done() && Clock::uptime() < end) MainLoop::runFor(slice);
}

bool flagSet() { return platform::priority::getpriority(LaunchPriority::prioDarwinProcess, 0) != 0; }
void setFlag(int value) { (void)platform::priority::setpriority(LaunchPriority::prioDarwinProcess, 0, value); }

struct OutsideRequest {
    int32_t status = 0;
    bool pending = true;
};

std::shared_ptr<OutsideRequest> outside(const std::string& flag) {
    auto record = std::make_shared<OutsideRequest>();
    LaunchPriority::askTaskpolicy(flag, [record](int32_t s) {
        record->status = s;
        record->pending = false;
    });
    spin([&] { return !record->pending; }, 0.05);
    return record;
}

bool contains(const std::vector<ClockToken>& tokens, const ClockToken& t) {
    return std::find(tokens.begin(), tokens.end(), t) != tokens.end();
}

// Whether arming adds a one-shot timer that counts uptime rather than the
// wall clock (the clock must redraw on wall-clock boundaries only).
bool armsAnUptimeTimer(const std::function<void()>& arm) {
    const size_t uptimeBefore = MainLoop::pendingCount() - MainLoop::pendingWallCount();
    arm();
    return MainLoop::pendingCount() - MainLoop::pendingWallCount() > uptimeBefore;
}

void formatGroup(CheckList& c, const platform::intl::Calendar& cal) {
    const ClockFormat fmt = ClockFormat::kelvaroDefault();
    std::string banner = "— clock format:";
    for (const auto& t : fmt.tokens) banner += " " + t.encoded();
    c.info(banner);
    struct Case {
        int mo, d, h, mi;
        const char* want;
        const char* label;
    } cases[] = {
        {7, 26, 11, 54, "11:54AM || Jul 26", "Kelvaro's live example, from the screenshot"},
        {7, 26, 0, 5, "12:05AM || Jul 26", "midnight is 12AM, never 0"},
        {7, 26, 12, 0, "12:00PM || Jul 26", "noon is 12PM"},
        {1, 9, 9, 7, "9:07AM || Jan 9", "no leading zero on the hour, padded minute"},
        {12, 31, 23, 59, "11:59PM || Dec 31", "year end"},
    };
    for (const auto& k : cases) {
        const std::string got = fmt.plainText(cal.date(2026, k.mo, k.d, k.h, k.mi).value_or(0), cal);
        c.check(k.label, got == k.want);
        c.info(std::string("     want '") + k.want + "'");
        c.info("     got  '" + got + "'");
    }
    const auto& t = fmt.tokens;
    c.check("separator is a space, two pipes, a space", contains(t, ClockToken::literal(" || ")));
    c.check("no seconds, so the timer wakes once a minute not 60x", !contains(t, Kind::second));
    c.check("carries the drawn calendar glyph", contains(t, Kind::calendarGlyph));
    c.check("no weekday TEXT (the weekday lives inside the glyph)",
            !contains(t, Kind::weekdayAbbr) && !contains(t, Kind::weekdayFull));
    c.check("no year", !contains(t, Kind::year));
    const auto minute = std::find(t.begin(), t.end(), ClockToken(Kind::minute));
    const auto ampm = std::find(t.begin(), t.end(), ClockToken(Kind::ampmUpper));
    c.check("AM/PM directly follows the minute with no space token between",
            minute != t.end() && ampm != t.end() && ampm == minute + 1);
}

void worldClockGroup(CheckList& c, double noon) {
    const auto& list = WorldClocks::recoveredDefault();
    c.check("six world clocks recovered", list.size() == 6);
    c.check("every recovered timezone identifier resolves",
            std::all_of(list.begin(), list.end(), [](const WorldClock& w) { return w.hasKnownZone(); }));
    const WorldClock& first = list.front();
    c.check(first.city + " reads 'Same time' from Eastern", first.offsetText(noon, "America/New_York") == "Same time");
    const std::string istanbul = first.offsetText(noon, "Europe/Istanbul");
    c.check(first.city + " reads '7 hours behind' from Istanbul in July (got '" + istanbul + "')",
            istanbul == "7 hours behind");
}

void barGroup(CheckList& c, double t, const platform::intl::Calendar& cal) {
    auto& d = platform::Defaults::standard();
    const BarMetrics m = ClockFormat::barMetrics();
    if (d.get(BarText::benchFontSizeKey) || d.get(BarText::benchBaselineOffsetKey)) {
        c.info("NOT MEASURED: clock bench knobs are set, so the shipped metrics cannot be asserted");
    } else {
        const auto bar = ClockFormat::kelvaroDefault().attributedText(t, cal);
        std::optional<platform::Font> font;
        std::optional<double> offset;
        std::optional<platform::Rect> attachment;
        for (const auto& run : bar.runs()) {
            if (run.attributes.attachment) attachment = run.attributes.attachment->bounds;
            else if (!font) {
                font = run.attributes.font;
                offset = run.attributes.baselineOffset;
            }
        }
        const double size = font ? font->pointSize() : 0.0;
        c.check("the clock uses the menu bar's own type size (" + doubleDescription(size) + "pt vs menuBarFont " +
                    doubleDescription(platform::Font::menuBarFontSize) + "pt)",
                font && size == platform::Font::menuBarFontSize);
        c.check("the clock text is lowered one point, as measured (got " +
                    (offset ? doubleDescription(*offset) : std::string("none")) + ")",
                offset && *offset == -1.0);
        if (font && attachment)
            c.check("the date badge keeps its own placement and does NOT inherit the text's one-point drop",
                    std::fabs(attachment->origin.y - ClockFormat::badgeY(*font, attachment->size.height)) < 0.001);
        else
            c.check("the badge attachment was found for the placement check", false);
    }
    c.check("the shared bar text helper carries the clock's measured size and drop (" +
                doubleDescription(BarText::font().pointSize()) + "pt, " + doubleDescription(BarText::lift()) + ")",
            BarText::font().pointSize() == platform::Font::monospacedDigit(m.fontSize).pointSize() &&
                BarText::lift() == m.textLift);
    c.check("draw sites get the drop, not only the size",
            BarText::attributes(platform::Color::label()).baselineOffset == m.textLift);
}

void glyphGroup(CheckList& c, double t, const platform::intl::Calendar& cal) {
    const auto glyph =
        CalendarGlyph::image(t, cal, platform::Color::systemBlue(), ClockFormat::barMetrics().fontSize);
    const auto size = glyph.size();
    c.check("glyph has real size (" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + ")",
            size.width > 8 && size.height > 8);
    c.check("glyph rasterizes", !glyph.tiffRepresentation().empty());
    c.check("glyph is NOT a template image (template would flatten the accent band)", !glyph.isTemplate());
    const platform::Color white = platform::Color::whiteColor(), black = platform::Color::black();
    for (const char* bar : {"light menu bar", "dark menu bar"}) {
        const double ratio = MacNameLook::contrast(std::string(bar) == "light menu bar" ? white : black,
                                                   std::string(bar) == "light menu bar" ? black : white);
        c.check(std::string(bar) + ": day number " + fixed("%.2f", ratio) + ":1 (>= 4.5 AA)", ratio >= 4.5);
    }
    const double band = MacNameLook::contrast(CalendarGlyph::bandColor(platform::Color::controlAccent()), white);
    c.check("weekday on the accent band " + fixed("%.2f", band) + ":1 (>= 4.5 AA)", band >= 4.5);
    const double stock = MacNameLook::contrast(platform::Color::srgb(0, 0.478, 1), white);
    c.check("control: stock accent blue fails at " + fixed("%.2f", stock) + ":1, so the darkening matters", stock < 4.5);
    const auto page = CalendarGlyph::opaquePageColor().srgbComponents();
    c.check("page color is fully opaque", page && page->a == 1);
}

std::vector<double> tickerGroup(CheckList& c, const platform::intl::Calendar& cal) {
    const double t = cal.date(2026, 9, 25, 13, 30, 13).value_or(0);
    const double minute = cal.date(2026, 9, 25, 13, 31, 0).value_or(0);
    c.check("the tick after 1:30:13pm is 1:31:00pm (+50ms)",
            std::fabs(BoundaryTicker::nextBoundary(t, 60) - (minute + 0.05)) < 0.001);
    c.check("a tick that just fired arms the NEXT minute, not the same one again",
            std::fabs(BoundaryTicker::nextBoundary(minute + 0.05, 60) - (minute + 60.05)) < 0.001);
    const double shown = minute - 60;
    c.check("decoy: '1:30PM' shown at 1:35pm is flagged as frozen (trails 300s > 90s)",
            ClockLag::isFrozen(shown, shown + 300));
    c.check("control: '1:30PM' shown at 1:30:40pm is on time", !ClockLag::isFrozen(shown, shown + 40));
    c.check("the limit is 90s: a bar still on 1:30 at 1:31:31pm has missed its boundary",
            ClockLag::isFrozen(shown, shown + 91));

    int fires = 0;
    auto live = BoundaryTicker::make("selftest", [] { return 1.0; }, [&] { ++fires; });
    live->start();
    spin([&] { return fires >= 3; }, 0.1);
    live->stop();
    return {live->recentLateness().begin(), live->recentLateness().end()};
}

void priorityGroup(CheckList& c) {
    const int p0 = LaunchPriority::threadPriority();
    const bool inBand = LaunchPriority::inBackgroundBand(p0);
    bool outsideHalf = true;
    if (!inBand || flagSet()) {
        c.check("control: a fresh self-test process is above the band (main thread " + std::to_string(p0) + ")",
                !inBand && !flagSet());
    } else {
        c.info("NOT MEASURED: this self-test started in the background band (main thread " + std::to_string(p0) +
               ") with no flag of its own, so its parent is a background job such as mac-brackwen; the "
               "outside-demotion checks need a clean start and are measured by ./build.sh --no-install from a "
               "session");
        outsideHalf = false;
    }
    setFlag(LaunchPriority::prioDarwinBackground);
    const bool flagged = flagSet();
    c.check("control: a process that flags itself reads as backgrounded", flagged);
    const int pb = LaunchPriority::threadPriority();
    c.check("the thread reader sees the band itself, the number ps prints (read " + std::to_string(pb) + ")",
            LaunchPriority::inBackgroundBand(pb));
    LaunchPriority::clearForTheRunningApp(false);
    c.check("the launch guard takes the process out of the background band (the frozen-clock cause)",
            flagged && !flagSet());
    setFlag(LaunchPriority::prioDarwinBackground);
    LaunchPriority::reassert("selftest", false, Clock::wall());
    c.check("a self-set flag applied AFTER launch is cleared on the next tick", !flagSet());
    if (!outsideHalf) return;

    const auto demote = outside("-b");
    if (demote->pending || demote->status != 0) {
        c.info(std::string("NOT MEASURED: ") + LaunchPriority::taskpolicy + " -b -p did not run here (status " +
               (demote->pending ? std::string("timeout") : std::to_string(demote->status)) +
               "), so the outside half cannot be tested");
        return;
    }
    const int pg = LaunchPriority::threadPriority();
    auto inBandNow = [] { return LaunchPriority::inBackgroundBand(LaunchPriority::threadPriority()); };
    c.check("control: an outside taskpolicy -b -p puts the main thread in the band (read " + std::to_string(pg) + ")",
            LaunchPriority::inBackgroundBand(pg));
    c.check("the kernel hides an outside flag from the process's own getpriority (why the thread reader exists)",
            !flagSet());
    setFlag(0);
    c.check("decoy: the process's own setpriority(0) cannot lift an outside demotion", inBandNow());
    const double n = Clock::wall();
    const int a = LaunchPriority::outsideClearsAsked();
    LaunchPriority::reassert("selftest-outside", false, n);
    spin([&] { return !inBandNow() || LaunchPriority::threadPriority() < 0; }, 0.05);
    c.check("the tick clears an OUTSIDE demotion through taskpolicy -B -p (main thread " + std::to_string(pg) + " -> " +
                std::to_string(LaunchPriority::threadPriority()) + ")",
            LaunchPriority::outsideClearsAsked() == a + 1 && !inBandNow());
    (void)outside("-b");
    LaunchPriority::reassert("selftest-outside", false, n + 30);
    c.check("the outside clear runs at most once a minute (a seconds clock ticks every second)",
            LaunchPriority::outsideClearsAsked() == a + 1);
    LaunchPriority::reassert("selftest-outside", false, n + 60);
    spin([&] { return !inBandNow() || LaunchPriority::threadPriority() < 0; }, 0.05);
    c.check("a minute later the next tick clears it again", LaunchPriority::outsideClearsAsked() == a + 2 && !inBandNow());
    if (inBandNow()) (void)outside("-B");
}

void wiringGroup(CheckList& c, const ClockSelfTest::StartOrder& start) {
    // Each ticker, armed, runs on a wall-clock boundary timer and adds no uptime one-shot.
    auto drivenByTheWallClock = [](const std::shared_ptr<BoundaryTicker>& ticker) {
        const bool uptime = armsAnUptimeTimer([&] { ticker->arm(); });
        const bool wall = ticker->source() && MainLoop::isWallTimer(*ticker->source());
        ticker->stop();
        return wall && !uptime;
    };
    const bool clockSound = drivenByTheWallClock(makeClockTicker([] {}));
    if (ClockServices::makeCombinedTicker) {
        c.check("no one-shot run-loop timer left driving the clock or the combined item",
                clockSound && drivenByTheWallClock(ClockServices::makeCombinedTicker([] {})));
    } else {
        c.check("no one-shot run-loop timer left driving the clock", clockSound);
        c.info("NOT MEASURED: the combined item is not wired here, so its half of the timer check cannot run");
    }
    std::optional<platform::TimerId> plain;
    c.check("control: the wiring check does catch a one-shot run-loop timer",
            armsAnUptimeTimer([&] { plain = MainLoop::schedule(0, false, [] {}); }));
    if (plain) MainLoop::cancel(*plain);
    auto guardFirst = [&](const std::vector<std::string>& steps) {
        const auto guard = std::find(steps.begin(), steps.end(), LaunchPriority::startStep);
        const auto loop = std::find(steps.begin(), steps.end(), start.runLoopStep);
        return guard != steps.end() && loop != steps.end() && guard < loop;
    };
    c.check("the menu-bar process clears an inherited background flag before app.run()", guardFirst(start.steps));
    std::vector<std::string> reordered = start.steps;
    std::reverse(reordered.begin(), reordered.end());
    c.check("control: the order check fails a start that runs the loop before the guard", !guardFirst(reordered));
}

} // namespace

platform::Image glyphFor(double t, const platform::intl::Calendar& cal, const platform::Color& pageColor,
                         const platform::Color& accent, double pointSize) {
    return CalendarGlyph::image(t, cal, accent, pointSize, pageColor, false);
}

bool writePNG(const ClockFormat& fmt, double t, const platform::intl::Calendar& cal, const std::string& path) {
    const BarMetrics m = ClockFormat::barMetrics();
    const platform::Font font = platform::Font::monospacedDigit(m.fontSize);
    auto barString = [&](const platform::Color& textColor) {
        platform::AttributedString s;
        platform::TextAttributes a;
        a.font = font;
        a.color = textColor;
        a.baselineOffset = m.textLift;
        for (const auto& token : fmt.tokens) {
            if (token.isGlyph()) {
                const auto image = glyphFor(t, cal, textColor, platform::Color::systemBlue(), m.fontSize);
                const auto sz = image.size();
                s.append(platform::AttributedString::withAttachment(
                    {image, {0, (font.capHeight() - sz.height) * 0.5 - 0.5, sz.width, sz.height}}));
            } else if (auto text = token.text(t, cal)) {
                s.append(*text, a);
            }
        }
        return s;
    };
    const auto light = barString(platform::Color::black()), dark = barString(platform::Color::whiteColor());
    const platform::Size ls = platform::text::size(light), ds = platform::text::size(dark);
    const double w = std::ceil(std::max(ls.width, ds.width) + 20);
    auto bitmap = platform::Bitmap::make({w, 52}, 2);
    if (!bitmap) return false;
    {
        platform::Context ctx(*bitmap);
        ctx.flipVertically(52); // origin at the bottom left, as the bar's own drawing has it
        ctx.setCompositeOp(platform::CompositeOp::Copy);
        ctx.setFillColor(platform::Color::whiteColor());
        ctx.fillRect({0, 26, w, 26});
        ctx.setFillColor(platform::Color::black());
        ctx.fillRect({0, 0, w, 26});
        ctx.setCompositeOp(platform::CompositeOp::SourceOver);
        ctx.drawText(light, {10, (26 - ls.height) * 0.5 + 26});
        ctx.drawText(dark, {10, (26 - ds.height) * 0.5});
    }
    return bool(bitmap->writePNG(path));
}

int run(const std::optional<std::string>& outPath, const StartOrder& start) {
    platform::assertMain("ClockSelfTest::run");
    CheckList c;
    platform::intl::Calendar cal("America/New_York", "en_US");
    cal.setFirstWeekday(1);
    const double example = cal.date(2026, 7, 26, 11, 54).value_or(0);

    formatGroup(c, cal);
    worldClockGroup(c, cal.date(2026, 7, 26, 12, 0).value_or(0));
    barGroup(c, example, cal);
    glyphGroup(c, example, cal);
    if (outPath) {
        if (writePNG(ClockFormat::kelvaroDefault(), example, cal, *outPath))
            c.check("wrote render to " + *outPath, true);
        else
            c.check("could not write render to " + *outPath, false);
    }
    const auto waitedBefore = platform::sampler::ownRunQueueWait();
    const std::vector<double> lateness = tickerGroup(c, cal);
    const auto waitedAfter = platform::sampler::ownRunQueueWait();
    priorityGroup(c);

    // Real elapsed time: on a machine loaded past its processors a correct
    // ticker can miss, so the two live checks are judged only below that. The
    // one-minute average lags a load that just began, so the time this
    // process's threads waited for a processor during the ticks counts too.
    const auto load = platform::sampler::loadAverage1();
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    const double heldBack = waitedBefore && waitedAfter ? *waitedAfter - *waitedBefore : 0;
    if (load && *load > double(cpus)) {
        c.info("NOT MEASURED: the host is loaded (one-minute load " + fixed("%.2f", *load) + " on " +
               std::to_string(cpus) + " processors), so the live ticker's timing cannot be judged");
    } else if (heldBack >= kHeldBackLimit) {
        c.info("NOT MEASURED: this process's threads waited " + fixed("%.2f", heldBack) +
               "s for a processor during the live ticks, so their timing cannot be judged");
    } else {
        c.check("the live ticker fired 3 boundaries in 5s (got " + std::to_string(lateness.size()) + ")",
                lateness.size() >= 3);
        std::string list;
        bool inWindow = !lateness.empty();
        for (double l : lateness) {
            list += (list.empty() ? "" : ", ") + fixed("%.3fs", l);
            inWindow = inWindow && l >= -0.01 && l < 0.5;
        }
        c.check("every live tick landed within 0.5s after its boundary (" + list + ")", inWindow);
    }
    wiringGroup(c, start);

    const std::string wrong = ClockFormat{{Kind::hour12, ClockToken::literal(":"), Kind::minute, ClockToken::literal(" "),
                                           Kind::ampmUpper, ClockToken::literal(" | "), Kind::monthAbbr,
                                           ClockToken::literal(" "), Kind::calendarGlyph}}
                                  .plainText(example, cal);
    const bool rejected = wrong != ClockFormat::kelvaroDefault().plainText(example, cal);
    c.check("negative control: a wrong format is rejected (got '" + wrong + "')", rejected);

    c.info("");
    c.info(c.failures() == 0 ? std::string("ALL CHECKS PASSED") : std::to_string(c.failures()) + " CHECK(S) FAILED");
    std::fflush(stdout);
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv::ClockSelfTest
