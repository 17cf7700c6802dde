// `--settings-render`: every pane drawn offscreen, the light renders written
// as PNG files, and controls, negative controls and decoys that show the
// capture and the text-fit inspections see what a person would see.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/MenuBarLayoutView.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/panes/RememberedPositions.hpp"
#include "Orvelline/settings/SettingsSelfTest.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/weather/WeatherLocationsView.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"

namespace orv::SettingsSelfTest {

namespace {

namespace ui = platform::ui;
using platform::Rect;
using SWC = SettingsWindowController;

const std::string lightLook(platform::Appearance::aquaName);
const std::string darkLook(platform::Appearance::darkAquaName);
const char* const signedInVariable = "ORVELLINE_RENDER_SIGNED_IN";

std::string kib(size_t bytes) { return std::to_string(bytes / 1024); }
std::string whole(double v) { return std::to_string(static_cast<long long>(v)); }

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return s;
}

int colours(const std::optional<platform::Bitmap>& bitmap) { return bitmap ? distinctColors(*bitmap) : 0; }

std::shared_ptr<ui::View> plainView(double w, double h) { return std::make_shared<ui::View>(Rect{0, 0, w, h}); }

// A label in the standard UI font, truncating at its tail unless it wraps.
std::shared_ptr<ui::TextField> fixtureLabel(const std::string& text, Rect frame, double size, bool wrapping,
                                            bool marked) {
    auto label = wrapping ? ui::TextField::wrappingLabel(text) : ui::TextField::label(text);
    label->setFont(platform::Font::system(size));
    if (!wrapping) label->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    if (marked) label->setIdentifier(SWC::proseOneLine);
    label->setFrame(frame);
    return label;
}

std::shared_ptr<ui::View> holding(double w, double h, std::shared_ptr<ui::View> child) {
    auto view = plainView(w, h);
    view->addSubview(std::move(child));
    return view;
}

// Writes the PNG through the safe writer; a link in the file's place, or a
// file there that is not a PNG, is refused. The reason, when not written.
std::optional<std::string> writePNG(const std::string& path, const std::string& bytes) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return "a link stands in its place; it is not written through";
        if (!S_ISREG(st.st_mode)) return "something other than a file stands in its place";
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        char head[8] = {};
        const ssize_t n = fd >= 0 ? ::read(fd, head, sizeof head) : -1;
        if (fd >= 0) ::close(fd);
        if (n != 8 || std::string(head, 8) != std::string("\x89PNG\r\n\x1a\n", 8))
            return "an existing file that is not a PNG is kept";
    }
    const auto written = platform::fs::writeSafe(path, bytes, false);
    if (!written) return written.error;
    return std::nullopt;
}

// Of the texts drawn cut with an ellipsis, those the pane wrote whole: a
// field a person types into and a name shortened in its middle (an app's,
// a network's) may be cut.
std::vector<std::string> cutWhenDrawn(const std::vector<std::string>& drawnCut) {
    std::set<std::string> outside;
    std::function<void(ui::View&)> walk = [&](ui::View& v) {
        for (const auto& sub : v.subviews()) {
            if (auto* f = dynamic_cast<ui::TextField*>(sub.get());
                f && (f->isEditable() || f->lineBreakMode() == platform::LineBreakMode::TruncateMiddle))
                outside.insert(f->displayedText().string());
            walk(*sub);
        }
    };
    std::vector<std::string> out;
    if (SWC::shared().container) walk(*SWC::shared().container);
    for (const auto& t : drawnCut)
        if (!outside.count(t) && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

// The widest wrapping label of the subtree, 0 when there is none.
double widestLabel(ui::View& root) {
    double widest = 0;
    for (const auto& sub : root.subviews()) {
        if (auto* f = dynamic_cast<ui::TextField*>(sub.get());
            f && (f->lineBreakMode() == platform::LineBreakMode::WordWrap ||
                  f->lineBreakMode() == platform::LineBreakMode::CharWrap))
            widest = std::max(widest, f->frame().width());
        widest = std::max(widest, widestLabel(*sub));
    }
    return widest;
}

int pixelDifference(const std::optional<platform::Bitmap>& a, const std::optional<platform::Bitmap>& b) {
    if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return 0;
    const auto pa = a->pixels(), pb = b->pixels();
    int n = 0;
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x) n += pa.at(x, y) != pb.at(x, y);
    return n;
}

class Renderer {
public:
    Renderer(std::string folder, const Output& out) : folder_(std::move(folder)), c_(out) {}

    int run() {
        setUp();
        captureControls();
        showInPicker();
        overlays();
        lightPass();
        iconsStrips();
        textFitFixtures();
        cardWidth();
        rangeReporter();
        accountSweep();
        accountGeneralBattery();
        injectedStates();
        darkPass();
        closing();
        PaneEnvironment::endFreeze();
        WeatherLocationsView::temperatureFetch() = std::move(savedFetch_);
        return c_.failures() == 0 ? 0 : 1;
    }

private:
    SWC& window() { return SWC::shared(); }
    void fail(const std::string& text) { c_.check(text, false); }
    void info(const std::string& line) { c_.info(line); }

    void setUp() {
        (void)platform::fs::makeDirs(folder_); // a folder that cannot be made shows as writes failing
        PaneEnvironment::beginFreeze();
        // Offline: a fetch still out when the run ends would run on into the
        // process's exit, and a drawn pane never waits for its answer.
        savedFetch_ = std::exchange(WeatherLocationsView::temperatureFetch(), nullptr);
        if (GlyphCapture::checkbox() && QVPermissionProbes::accessibility()) {
            GlyphCapture::persistValidation = false;
            GlyphStore::shared().refreshAndWait(false);
            info("     (glyphs: " + std::to_string(GlyphStore::shared().count()) +
                 " real item images live for this render)");
        }
        // One reading of the bar for every pane this run draws: nothing else
        // in a command-line run walks it, so the strips and the counts would
        // otherwise show a bar that was never read.
        if (Census::mayWalk()) (void)BucketModel::snapshot();
        RememberedPositions::countNow();
    }

    // The Menu Bar Items strips show the bar the census reads: never empty
    // while it counts items, and the photographed count is never more than
    // the tiles drawn.
    void iconsStrips() {
        auto& w = window();
        if (unbuilt_.count(SWC::rawValue(SWC::Pane::icons))) return;
        const size_t counted = Census::mayWalk() ? Census::menuBarItems().size() : 0;
        if (counted == 0) {
            info("NOT MEASURED Menu Bar Items strips: the census reads no items on the bar in this process");
            return;
        }
        (void)w.renderOffscreen(SWC::Pane::icons, lightLook);
        size_t drawn = 0, staged = 0;
        std::function<void(ui::View&)> walk = [&](ui::View& v) {
            if (auto* board = dynamic_cast<MenuBarLayoutView*>(&v)) {
                drawn += board->tiles.size();
                staged += BucketModel::stripRoute(board->tiles).stage.size();
            }
            for (const auto& sub : v.subviews()) walk(*sub);
        };
        if (w.container) walk(*w.container);
        c_.check("Menu Bar Items: the strips hold " + std::to_string(drawn) + " tiles while the census counts " +
                     std::to_string(counted) + " items",
                 drawn > 0);
        c_.check("Menu Bar Items: a strip with " + std::to_string(staged) + " staged items does not read as empty",
                 staged == 0 || !w.paneContainsText(MenuBarLayoutView::emptyCopy(PlanSide::keep)));
        const auto shown = w.paneTextAfter("These strips are your real menu bar: ");
        c_.check("Menu Bar Items: the strips' count (" + (shown ? std::to_string(*shown) : std::string("none")) +
                     ") is no more than the " + std::to_string(drawn) + " tiles drawn",
                 !shown || size_t(*shown) <= drawn);
    }

    void captureControls() {
        const int blank = colours(SWC::capture(*plainView(400, 300), true));
        c_.check("negative control: an empty view captures as blank (" + std::to_string(blank) + " colors)", blank < 5);
        auto view = plainView(400, 300);
        view->addSubview(Theme::card({20, 20, 360, 260}));
        auto label = ui::TextField::label("positive control");
        label->setFont(platform::Font::system(24, platform::FontWeight::Bold));
        label->setFrame({40, 140, 320, 40});
        view->addSubview(label);
        auto on = ui::Switch::make(true);
        on->setFrame({40, 80, 38, 22});
        view->addSubview(on);
        const int n = colours(SWC::capture(*view, true));
        c_.check("positive control: a card, a label and a switch DO capture (" + std::to_string(n) + " colors)", n >= 5);
    }

    void showInPicker() {
        namespace S = SettingsServices;
        if (!S::presencePickerView || !S::presenceChoiceIndex || !S::presenceChoiceCount || !S::resolvePresence) {
            info("LEFT OUT the Show In picker: the presence picker is not wired in this process");
            return;
        }
        const int index = S::presenceChoiceIndex(), count = S::presenceChoiceCount();
        auto host = plainView(420, 80);
        auto picker = S::presencePickerView();
        picker->setFrame({10, 10, 400, 60});
        host->addSubview(picker);
        const auto shot = SWC::capture(*host, true);
        const int n = colours(shot);
        c_.check("positive control: a hosted SwiftUI control DOES capture (" + std::to_string(n) + " colors)", n >= 5);
        c_.check("the Show In picker captured at all", shot.has_value());
        const bool valid = index >= 0 && index < count;
        c_.check("the Show In choice is one the picker offers (index " + std::to_string(index) + " of " +
                     std::to_string(count) + ")",
                 valid);
        // The choices in order: Menu bar only, then Dock only.
        c_.check("a saved Menu bar only (2) reads as the first offered choice, so no saved setting strands",
                 S::resolvePresence(2, true) == 0);
        c_.check("control: a saved Dock only (1) stays Dock only", S::resolvePresence(1, true) == 1);
        if (!shot || !valid) return;

        const auto gold = Theme::gold().resolve(host->effectiveAppearance());
        const auto px = shot->pixels();
        const int start = px.width * 14 / 420, end = px.width * 406 / 420;
        std::vector<int> counts(size_t(count), 0);
        for (int y = 0; y < px.height && gold; ++y)
            for (int x = start; x < end; ++x) {
                const auto p = px.at(x, y);
                if (std::abs(p[0] / 255.0 - gold->r) < 0.08 && std::abs(p[1] / 255.0 - gold->g) < 0.08 &&
                    std::abs(p[2] / 255.0 - gold->b) < 0.08) {
                    const int segment = std::min(count - 1, (x - start) * count / std::max(1, end - start));
                    ++counts[size_t(segment)];
                }
            }
        std::string list = "[";
        bool ok = counts[size_t(index)] > 40;
        for (int i = 0; i < count; ++i) {
            list += (i ? ", " : "") + std::to_string(counts[size_t(i)]);
            if (i != index && counts[size_t(i)] >= counts[size_t(index)] / 10) ok = false;
        }
        list += "]";
        c_.check("the Show In picker draws its gold selection in the chosen segment (" + list + ", choice " +
                     std::to_string(index) + ")",
                 ok);
    }

    void overlays() {
        auto switchView = plainView(90, 50);
        auto on = ui::Switch::make(false);
        on->setFrame({20, 20, 38, 22});
        auto button = ui::Button::push("Check Now");
        button->setBezelStyle(ui::BezelStyle::Push);
        button->setFrame({80, 16, 100, 30});
        on->setFrame({10, 10, switchSize().width, switchSize().height});
        switchView->addSubview(on);
        auto buttonView = plainView(140, 60);
        button->setFrame({20, 16, 100, 30});
        buttonView->addSubview(button);
        on->setState(ui::ControlState::On);
        auto offView = std::make_shared<ui::View>(switchView->frame());
        auto off = ui::Switch::make(false);
        off->setFrame(on->frame());
        offView->addSubview(off);

        const auto onShot = SWC::capture(*switchView, true);
        const auto buttonShot = SWC::capture(*buttonView, true);
        c_.check("positive control: a switch DOES capture (" + std::to_string(colours(onShot)) + " colors)",
                 onShot && colours(onShot) >= 5);
        c_.check("positive control: a bezel button DOES capture (" + std::to_string(colours(buttonShot)) + " colors)",
                 buttonShot && colours(buttonShot) >= 5);
        const int differ = pixelDifference(onShot, SWC::capture(*offView, true));
        c_.check("a switch's capture shows its position: on and off differ (" + std::to_string(differ) + " pixels)",
                 differ > 50);
        // This Mac's capture draws controls in its first pass already, so
        // leaving the overlay out proves nothing either way.
        info("NOT MEASURED negative control: without the overlay the switch and the button capture blank (" +
             std::to_string(colours(SWC::capture(*switchView, false))) + ", " +
             std::to_string(colours(SWC::capture(*buttonView, false))) +
             " colors): this Mac's capture draws controls in its first pass, so the overlay is not what shows them");
    }

    void lightPass() {
        for (const auto pane : SWC::allPanes()) {
            const std::string name = SWC::rawValue(pane);
            platform::text::EllipsisRecord drawnCut;
            const auto render = window().renderOffscreen(pane, lightLook);
            if (!window().lastPaneBuilt) {
                unbuilt_.insert(name);
                info("LEFT OUT light/" + name + ": this pane is not built yet");
                continue;
            }
            light_[name] = render.frames;
            const auto png = render.image ? render.image->pngData() : std::nullopt;
            if (!png) {
                fail("light/" + name + ": rendered");
                continue;
            }
            const std::string file = "light-" + lower(name) + ".png";
            if (const auto why = writePNG(folder_ + "/" + file, *png)) fail("light/" + name + ": not written (" + *why + ")");
            const int n = colours(render.image);
            if (SWC::lastLayoutOverflow) fail("layout overflow: " + *SWC::lastLayoutOverflow);

            const bool permissionCard = pane == SWC::Pane::arrangement && !Permissions::canListIcons();
            if (permissionCard)
                info("NOT MEASURED light/Arrangement: personas and preview need menu bar access, "
                     "which this process lacks; checking the permission card instead");
            const size_t needed = permissionCard ? 3 : 4;
            const bool structure = render.frames.size() >= needed && n >= 5;
            c_.check("light/" + name + ": " + std::to_string(render.frames.size()) + " controls, " + std::to_string(n) +
                         " distinct colors, " + kib(png->size()) + "KB \u2014 " + window().paneGeometry() +
                         (permissionCard ? " (permission card)" : ""),
                     structure);
            if (!structure)
                for (size_t i = 0; i < std::min<size_t>(4, render.frames.size()); ++i) info("        " + render.frames[i]);

            const auto clips = window().paneLabelsFit();
            c_.check("light/" + name + ": no row clips its own text", clips.empty());
            for (const auto& line : clips) info("        " + line);
            const auto cut = cutWhenDrawn(drawnCut.texts());
            c_.check("light/" + name + ": no text is drawn cut with an ellipsis", cut.empty());
            for (const auto& line : cut) info("        cut: \"" + line + "\"");

            const auto t = window().paneTruncationCandidates();
            std::string line = "     light/" + name + ": " + std::to_string(t.seen) + " single-line truncating label(s), " +
                               std::to_string(t.marked) + " marked as prose, " + std::to_string(t.elided.size()) +
                               " currently elided";
            if (t.seen == 0) line += " \u2014 NOT MEASURED, this pane draws no single-line truncating label";
            else if (t.marked > 0) line += " \u2014 covered: " + std::to_string(t.marked) + " marked label(s) present and checked";
            else
                line += " \u2014 UNCOVERED: " + std::to_string(t.seen) +
                        " truncating label(s) present and none marked, so this class refuses nothing here";
            info(line);
            for (const auto& e : t.elided) info("        candidate: " + e);

            const auto range = window().paneTruncationRange();
            if (!range.lines.empty()) {
                info("     light/" + name + ": " + std::to_string(range.lines.size()) +
                     " label(s) clip at or before the narrowest window (pane " + whole(range.minPaneWidth) +
                     "pt) \u2014 PREDICTED from linear scaling, not measured; confirm with a render at minSize");
                for (const auto& l : range.lines) info("        narrow: " + l);
            }
        }
    }

    void textFitFixtures() {
        const std::string wrapping = "A sentence deliberately long enough that it cannot fit on one line at this width, "
                                     "and must therefore wrap onto several, exactly as the shipped one did.";
        {
            auto view = holding(300, 240, fixtureLabel(wrapping, {0, 0, 280, 16}, 11.5, true, false));
            const auto found = SWC::labelsThatClip(*view);
            c_.check("negative control: the text-fit walk CATCHES a label too short for its text (" +
                         std::to_string(found.size()) + " found)",
                     !found.empty());
            view->subviews().front()->setFrame({0, 0, 280, 220});
            c_.check("positive control: and it CLEARS the same label once the frame is tall enough",
                     SWC::labelsThatClip(*view).empty());
        }
        const std::string prose = "15 icons have moved since the last save, more than a person drags, so your saved "
                                  "arrangement was kept rather than overwritten.";
        c_.check("negative control: the walk CATCHES a marked prose label that is being elided",
                 !SWC::labelsThatClip(*holding(1000, 60, fixtureLabel(prose, {0, 0, 250, 16}, 11, false, true))).empty());
        c_.check("positive control: and it CLEARS the same sentence once the label is wide enough",
                 SWC::labelsThatClip(*holding(1000, 60, fixtureLabel(prose, {0, 0, 900, 16}, 11, false, true))).empty());
        const std::string app = "Some Application With A Very Long Name Indeed.app";
        c_.check("inert control: an UNMARKED label truncating by design fails nothing",
                 SWC::labelsThatClip(*holding(1000, 60, fixtureLabel(app, {0, 0, 60, 16}, 11, false, false))).empty());
        const auto t = SWC::truncationCandidates(*holding(1000, 60, fixtureLabel(app, {0, 0, 60, 16}, 11, false, false)));
        c_.check("and that same by-design label IS reported as a candidate (seen " + std::to_string(t.seen) +
                     ", elided " + std::to_string(t.elided.size()) + ", marked " + std::to_string(t.marked) + ")",
                 t.seen == 1 && t.elided.size() == 1 && t.marked == 0);
        c_.check("scope proof: marking that identical label makes it a failure",
                 !SWC::labelsThatClip(*holding(1000, 60, fixtureLabel(app, {0, 0, 60, 16}, 11, false, true))).empty());
        const auto armed = SWC::truncationCandidates(*holding(1000, 60, fixtureLabel("armed?", {0, 0, 900, 16}, 11, false, true)));
        info("     coverage: the truncating class is PROVEN and the marker is load-bearing (" +
             std::to_string(armed.marked) +
             " marked in a fixture). Real coverage is however many product labels carry `proseOneLine`; the per-pane "
             "lines above print that count, and a pane reading `0 marked` is uncovered rather than clean.");
    }

    void cardWidth() {
        const std::string sentence =
            "Your menu bar is too full for this screen. 2 icons you asked to keep (SampleSync, SampleNotes) are being "
            "pushed off by macOS, not hidden by Orvelline. Turning off a readout for this display setup is usually "
            "enough to bring them back.";
        const double expected = 727 - 2 * PaneFlow::Metrics::cardPadX;
        auto card = PaneFlow::rowsCard(727, {PaneRow::note(sentence)});
        card->layoutSubtreeIfNeeded();
        const double widest = widestLabel(*card);
        c_.check("a card's rows are still " + whole(expected) + "pt wide after a layout pass (measured at " +
                     whole(expected) + ", laid out at " + whole(widest) + ")",
                 std::abs(widest - expected) <= 6);
        auto margins = PaneFlow::rowsCard(727, {PaneRow::note(sentence)}, {5, 5});
        margins->layoutSubtreeIfNeeded();
        const double narrowed = widestLabel(*margins);
        c_.check("negative control: restoring AppKit's default content margins DOES lose width (" + whole(expected) +
                     " vs " + whole(narrowed) + ", the defect reproduced on demand)",
                 narrowed < expected - 6);
    }

    void rangeReporter() {
        const double minimum = window().paneTruncationRange().minPaneWidth;
        c_.check("the range reporter's narrowest-pane figure is consistent with the window minimum (" + whole(minimum) +
                     "pt; breaks loudly if minSize or sidebarWidth move)",
                 minimum > 300 && minimum < 700);
        const std::string longText = "A single-line label whose sentence is far too long to survive the window being "
                                     "dragged to its narrowest permitted width.";
        c_.check("negative control: the range reporter FLAGS a label that survives now and dies at the minimum width",
                 !SWC::rangeLines(*holding(800, 40, fixtureLabel(longText, {0, 0, 780, 16}, 11, false, false)), 800, 543)
                      .empty());
        c_.check("positive control: and stays SILENT on one that survives the minimum",
                 SWC::rangeLines(*holding(800, 40, fixtureLabel("Short.", {0, 0, 780, 16}, 11, false, false)), 800, 543)
                     .empty());
    }

    void accountSweep() {
        const std::string note = "Signing out leaves Orvelline working exactly as it is on this Mac. It only stops "
                                 "this Mac from following the account.";
        std::vector<int> clipping;
        int divergent = 0;
        for (int w = 500; w <= 820; w += 4) {
            auto signOut = ui::Button::push("Sign Out");
            signOut->setBezelStyle(ui::BezelStyle::Push);
            signOut->setFrameSize({116, 28});
            auto card = PaneFlow::rowsCard(w, {PaneRow("name@example.com", "This Mac is signed in to your Zentrova account.",
                                                       signOut),
                                               PaneRow::note(note)});
            if (!SWC::labelsThatClip(*card).empty()) clipping.push_back(w);
            auto blurb = Theme::blurb(note);
            platform::TextAttributes look;
            look.font = blurb->font();
            const double textWidth = w - 36;
            const double byString =
                std::ceil(platform::TextLayout(platform::AttributedString(note, look), textWidth).size().height) + 3;
            blurb->setPreferredMaxLayoutWidth(textWidth);
            const double byLabel = std::ceil(blurb->fittingSize().height);
            if (byString < byLabel) ++divergent;
        }
        c_.check("the signed-in account card clips at NO pane width from 500 to 820pt (" +
                     std::to_string(clipping.size()) + " widths clip)",
                 clipping.empty());
        if (!clipping.empty()) {
            std::string list;
            for (size_t i = 0; i < std::min<size_t>(12, clipping.size()); ++i)
                list += (i ? ", " : "") + std::to_string(clipping[i]);
            info("        clips at: [" + list + "]");
        }
        info("     data: the old string-only measurement would have under-reported that sentence at " +
             std::to_string(divergent) + " of the swept widths (0 means a clip here is NOT a measure/layout divergence)");
    }

    void accountGeneralBattery() {
        auto& w = window();
        (void)w.renderOffscreen(SWC::Pane::account, lightLook);
        c_.check("the Account pane carries a way into the Zentrova account",
                 w.paneContainsButton("Sign In\u2026") || w.paneContainsButton("Sign Out"));
        ::setenv(signedInVariable, "1", 1);
        const auto signedIn = w.renderOffscreen(SWC::Pane::account, lightLook);
        const auto clips = w.paneLabelsFit();
        c_.check("the SIGNED-IN Account pane clips nothing", clips.empty());
        for (const auto& line : clips) info("        " + line);
        c_.check("and it really is the signed-in variant (it offers Sign Out, not Sign In)",
                 w.paneContainsButton("Sign Out"));
        ::unsetenv(signedInVariable);
        if (const auto png = signedIn.image ? signedIn.image->pngData() : std::nullopt) {
            if (const auto why = writePNG(folder_ + "/light-account-signed-in.png", *png))
                fail("light/Account signed in: not written (" + *why + ")");
            else
                info("     wrote light-account-signed-in.png (" + kib(png->size()) +
                     "KB) \u2014 the state no capture could reach until now");
        } else {
            fail("the signed-in Account render produced an image");
        }
        (void)w.renderOffscreen(SWC::Pane::account, lightLook);
        c_.check("negative control: with the override off, the pane offers Sign In again",
                 w.paneContainsButton("Sign In\u2026"));
        (void)w.renderOffscreen(SWC::Pane::general, lightLook);
        c_.check("the General pane still signposts the account", w.paneContainsButton("Account\u2026"));
        (void)w.renderOffscreen(SWC::Pane::battery, lightLook);
        c_.check("the Battery pane carries a labelled way into the composer", w.paneContainsButton("Edit this design\u2026"));
        c_.check("negative control: it does not claim to find a button that was never added",
                 !w.paneContainsButton("A button no pane has"));
    }

    void injectedStates() {
        auto& w = window();
        if (unbuilt_.count(SWC::rawValue(SWC::Pane::icons))) {
            info("LEFT OUT the injected pane states: the Menu Bar Items pane is not built yet");
            return;
        }
        const auto render = [&w] { (void)w.renderOffscreen(SWC::Pane::icons, lightLook); };
        PaneEnvironment::withInjected("parkedNote", std::string("PARKED-NOTE-SELFTEST-TOKEN-7412"), [&] {
            render();
            c_.check("the watchdog's parked note is rendered on the Menu Bar Items pane",
                     w.paneContainsText("PARKED-NOTE-SELFTEST-TOKEN-7412"));
        });
        PaneEnvironment::withInjected("parkedNote", std::string(), [&] {
            render();
            c_.check("decoy: with nothing parked, the pane says nothing about it",
                     !w.paneContainsText("could not place its icons"));
        });
        PaneEnvironment::withInjected(
            "plannedHiddenNames", std::vector<std::string>{"PLANNED-HIDDEN-SELFTEST-TOKEN-5519"}, [&] {
                render();
                c_.check("an icon the plan shows but the bar hides is named on the Menu Bar Items pane",
                         w.paneContainsText("PLANNED-HIDDEN-SELFTEST-TOKEN-5519") &&
                             w.paneContainsText("behind the curtain"));
            });
        PaneEnvironment::withInjected("plannedHiddenNames", std::vector<std::string>{}, [&] {
            render();
            c_.check("decoy: with nothing flagged, the pane says nothing about it",
                     !w.paneContainsText("that is behind the curtain") && !w.paneContainsText("that are behind the curtain"));
        });
    }

    void darkPass() {
        for (const auto pane : SWC::allPanes()) {
            const std::string name = SWC::rawValue(pane);
            if (unbuilt_.count(name)) continue;
            const auto dark = window().renderOffscreen(pane, darkLook).frames;
            const auto it = light_.find(name);
            const bool match = !dark.empty() && it != light_.end() && it->second == dark;
            c_.check("dark/" + name + ": identical structure (" + std::to_string(dark.size()) + " controls)", match);
            if (match || it == light_.end()) continue;
            const auto& light = it->second;
            for (size_t i = 0; i < std::min(light.size(), dark.size()); ++i)
                if (light[i] != dark[i]) {
                    info("        [" + std::to_string(i) + "] light: " + light[i]);
                    info("        [" + std::to_string(i) + "]  dark: " + dark[i]);
                }
            if (light.size() != dark.size())
                info("        counts: light " + std::to_string(light.size()) + " vs dark " + std::to_string(dark.size()));
        }
    }

    void closing() {
        bool comparable = !light_.empty();
        for (const auto& [name, frames] : light_) comparable = comparable && !frames.empty();
        c_.check("negative control: light and dark fingerprints are comparable at all", comparable);
        info("");
        info("wrote " + folder_);
        info(c_.failures() == 0 ? std::string("ALL CHECKS PASSED") : std::to_string(c_.failures()) + " FAILURE(S)");
    }

    std::string folder_;
    CheckList c_;
    std::map<std::string, std::vector<std::string>> light_;
    std::set<std::string> unbuilt_;
    WeatherLocationsView::TemperatureFetch savedFetch_;
};

} // namespace

std::string defaultRenderFolder(std::string* problem) {
    std::string why;
    const auto folder = platform::fs::makeScratchDir("orvelline-settings-", &why);
    if (!folder) {
        if (problem) *problem = why;
        return {};
    }
    return *folder;
}

int render(const std::string& folder, const Output& out) {
    return Renderer(folder, out ? out : CheckList::standardOutput()).run();
}

} // namespace orv::SettingsSelfTest
