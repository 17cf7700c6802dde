#include "Orvelline/boards/LayoutRenderVerb.hpp"


#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/boards/MenuBarLayoutView.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/verbs/PictureFile.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/host/Host.hpp"

namespace orv::LayoutRenderVerb {

const std::string& requestName() {
    static const std::string name = RemoteVerb::nameFor(RemoteVerb::renderLayoutSuffix);
    return name;
}
const std::string& replyName() {
    static const std::string name = RemoteVerb::replyNameFor(requestName());
    return name;
}

namespace {

int countOf(platform::ui::View& view, bool (*is)(platform::ui::View&)) {
    int n = is(view) ? 1 : 0;
    for (const auto& sub : view.subviews()) n += countOf(*sub, is);
    return n;
}

} // namespace

namespace {

// The view at the board's width, written to `path`: (summary, landed).
std::pair<std::string, bool> draw(MenuBarLayoutView& view, const std::string& path, const SettingsKit::BoardWidth& board) {
    view.setFrame(platform::Rect(0, 0, board.width, view.neededHeight(board.width)));
    view.rebuildViews();

    const auto bitmap = SettingsKit::capture(view, true);
    const auto png = bitmap ? bitmap->pngData() : std::nullopt;
    if (!png) return {"The view was built but the capture failed; nothing was written.", false};
    if (auto failed = PictureFile::write(path, *png)) return {*failed, false};

    const int tiles = countOf(view, [](platform::ui::View& v) { return dynamic_cast<TileView*>(&v) != nullptr; });
    const int marks = countOf(view, [](platform::ui::View& v) { return dynamic_cast<NotchMarkView*>(&v) != nullptr; });
    const std::string notch = !OwnItems::notchGap() ? "no notch on the menu bar's screen"
                              : marks == 0 ? "this screen has a notch but none was drawn (strip wraps, or divider "
                                             "placement)"
                                           : "notch drawn";
    const platform::Rect f = view.frame();
    return {"Rendered the Menu Bar Items view to " + path + " (" + wholeText(f.width()) + "x" +
                wholeText(f.height()) + "pt, the width of " + board.source + "): " + std::to_string(tiles) +
                " icons, " + notch + ", " + std::to_string(GlyphStore::shared().count()) +
                " real icon images cached.",
            tiles > 0};
}

} // namespace

void render(const std::string& path, Done done) {
    platform::assertMain("LayoutRenderVerb::render");
    if (auto no = PictureFile::refusal(path)) return done(*no, false);
    if (!QVPermissionProbes::accessibility())
        return done("NOT MEASURED: Orvelline cannot read the menu bar (no Accessibility grant), so there is nothing "
                    "real to draw. Nothing was written.",
                    false);

    // Drawn once the view shows a fresh reading of the bar, read off the main thread.
    const auto board = SettingsKit::boardWidth();
    (void)MenuBarLayoutView::create(board.width, [path, board, done = std::move(done)](MenuBarLayoutView& view) {
        const auto [summary, landed] = draw(view, path, board);
        done(summary, landed);
    });
}

void arm() {
    if (isArmed()) return;
    RemoteVerb::handle(requestName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        // A missing path, or one that is not text, is refused as empty.
        render(request.stringValue("path").value_or(""), [reply](const std::string& summary, bool landed) {
            Stats::record("remote.render_layout");
            platform::host::systemLog("Orvelline: remote render-layout -> " + summary);
            reply(summary, landed, true);
        });
    });
}

bool isArmed() { return RemoteVerb::hasHandler(requestName()); }

} // namespace orv::LayoutRenderVerb
