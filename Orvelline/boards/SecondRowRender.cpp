#include "Orvelline/boards/SecondRowRender.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/verbs/PictureFile.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/accessibility/Accessibility.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;

namespace {

std::string wholePoints(double w) { return std::to_string(static_cast<long long>(w)); }

} // namespace

// ---- --secondrow-render ------------------------------------------------------------------

namespace SecondRowRender {

int run(const std::string& dir) {
    // A render's captures must not stand in for the running app's validation.
    GlyphCapture::persistValidation = false;
    // The folder may already exist, or be refused; the write below tells.
    (void)platform::fs::makeDirs(dir);
    if (!Permissions::canListIcons()) {
        std::printf("accessibility not readable in this context; nothing to render\n");
        return 1;
    }
    if (GlyphCapture::checkbox()) GlyphStore::shared().refreshAndWait(false);
    const auto snap = BucketModel::snapshot();
    const auto row = SecondRowController::rowTiles(snap.tiles, true, {});
    const int n = int(row.size());
    CheckList list;
    list.info("row holds " + std::to_string(n) + " off-screen items; " + std::to_string(GlyphStore::shared().count()) +
              " real glyphs live");

    auto view = std::make_shared<ui::View>(Rect(0, 0, width, SecondRowController::oneLineH));
    view->layer().backgroundColor = platform::Color::windowBackground();
    SecondRowController::populate(*view, row, BucketModel::captions(snap.tiles), {}, &SecondRowController::shared(),
                                  0, 0, "");
    const auto bitmap = SettingsKit::capture(*view, true);
    const auto png = bitmap ? bitmap->pngData() : std::nullopt;
    if (!png) {
        list.check("the row content captures at all", false);
        return 1;
    }
    list.check("the rendered row is not blank when items exist (" + std::to_string(n) + " items)",
               n == 0 || SettingsKit::distinctColors(*bitmap) >= 5);
    const std::string path = dir + "/" + fileName;
    // The folder is the person's to name, relative or absolute.
    if (const auto written = platform::fs::writeSafe(path, *png, false))
        list.info("wrote " + path);
    else
        list.check("the row is written to " + path + " (" + written.error + ")", false);
    return list.summary();
}

} // namespace SecondRowRender

// ---- render-row ------------------------------------------------------------------------------

namespace RowRenderVerb {

const std::string& requestName() {
    static const std::string name = RemoteVerb::nameFor(RemoteVerb::renderRowSuffix);
    return name;
}
const std::string& replyName() {
    static const std::string name = RemoteVerb::replyNameFor(requestName());
    return name;
}

namespace {

// The strip of one reading of the bar, written to `path`: (summary, landed).
std::pair<std::string, bool> draw(const std::string& path, bool includeRow2, const BucketModel::Snapshot& snap) {
    const auto row = SecondRowController::rowTiles(snap.tiles, includeRow2, {});
    const int held = (includeRow2 || !Curtain::twoDividers())
                         ? 0
                         : SecondRowController::row2Held(SecondRowController::row2Count(snap.tiles));

    double w = fallbackWidth;
    if (const auto main = ui::Screen::main()) {
        w = main->frame().width();
    } else if (const auto all = ui::Screen::screens(); !all.empty()) {
        w = all.front().frame().width();
    }

    auto view = std::make_shared<ui::View>(Rect(0, 0, w, SecondRowController::oneLineH));
    SecondRowController::populate(*view, row, BucketModel::captions(snap.tiles), {}, nullptr, 0, held, "");
    const auto bitmap = SettingsKit::capture(*view, true);
    const auto png = bitmap ? bitmap->pngData() : std::nullopt;
    if (!png) return {captureFailed, false};
    // Another process names the path: the checked writer never follows a link
    // there, nor writes over anything but a picture.
    if (auto failed = PictureFile::write(path, *png)) return {*failed, false};

    const int r2 = int(std::count_if(row.begin(), row.end(),
                                     [](const BucketTile& t) { return t.zone == PlanSide::alwaysHide; }));
    const int r1 = int(row.size()) - r2;
    const std::string button = held == 0    ? "no Row 2 button"
                               : held == -1 ? "a 'Row 2' button"
                                            : "a 'Row 2 \u00B7 " + std::to_string(held) + "' button";
    return {"Rendered the row strip to " + path + " (" + wholePoints(w) + "pt wide, " +
                (includeRow2 ? "with Row 2" : "as a logo click opens it") + "): " + std::to_string(r1) +
                " Row 1 icons, " + std::to_string(r2) + " Row 2 icons, " + button + ".",
            true};
}

} // namespace

void render(const std::string& path, bool includeRow2, Done done) {
    platform::assertMain("RowRenderVerb::render");
    if (auto no = PictureFile::refusal(path)) return done(*no, false);
    if (!platform::ax::isProcessTrusted()) return done(noGrant, false);
    // No walk may run: what can be known without one, at once.
    if (!Census::mayWalk()) {
        const auto [summary, landed] = draw(path, includeRow2, BucketModel::snapshot());
        return done(summary, landed);
    }
    Census::walkOffMain([path, includeRow2, done = std::move(done)](std::optional<Census::Walk> walk) {
        const auto snap = walk ? BucketModel::snapshot(walk->items) : BucketModel::snapshot();
        const auto [summary, landed] = draw(path, includeRow2, snap);
        done(summary, landed);
    });
}

void arm() {
    if (isArmed()) return;
    RemoteVerb::handle(requestName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        // A path that is not text reads as empty and is refused here, in the verb's own words.
        render(request.stringValue("path").value_or(""), request.boolValue("row2").value_or(false),
               [reply](const std::string& summary, bool landed) {
                   Stats::record("remote.render_layout");
                   platform::host::systemLog("Orvelline: remote render-row -> " + summary);
                   reply(summary, landed, true);
               });
    });
}

bool isArmed() { return RemoteVerb::hasHandler(requestName()); }

} // namespace RowRenderVerb

} // namespace orv
