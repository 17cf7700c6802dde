#include "Orvelline/boards/LayoutRenderVerb.hpp"

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/boards/MenuBarLayoutView.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/fs/Fs.hpp"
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

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Whether something other than a PNG already sits at the path. A link is
// left to the safe writer, which refuses it; a pipe or device is never
// opened (reading one could block the app).
bool holdsSomethingElse(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false; // unreadable: the write says why, if it fails
    static constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<unsigned char, 8> head{};
    const ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    return n != ssize_t(head.size()) || head != signature;
}

int countOf(platform::ui::View& view, bool (*is)(platform::ui::View&)) {
    int n = is(view) ? 1 : 0;
    for (const auto& sub : view.subviews()) n += countOf(*sub, is);
    return n;
}

} // namespace

std::pair<std::string, bool> render(const std::string& path) {
    platform::assertMain("LayoutRenderVerb::render");
    if (path.rfind('/', 0) != 0 || !endsWith(path, ".png"))
        return {"Refused: give an absolute path ending in .png (got '" + path + "').", false};
    if (!QVPermissionProbes::accessibility())
        return {"NOT MEASURED: Orvelline cannot read the menu bar (no Accessibility grant), so there is nothing real "
                "to draw. Nothing was written.",
                false};
    if (holdsSomethingElse(path))
        return {"Refused: " + path + " already exists and is not a PNG picture, so it was left as it is.", false};

    const auto board = SettingsKit::boardWidth();
    auto view = MenuBarLayoutView::create(board.width);
    view->setFrame(platform::Rect(0, 0, board.width, view->neededHeight(board.width)));
    view->reload();

    const auto bitmap = SettingsKit::capture(*view, true);
    const auto png = bitmap ? bitmap->pngData() : std::nullopt;
    if (!png) return {"The view was built but the capture failed; nothing was written.", false};
    if (auto written = platform::fs::writeSafe(path, *png); !written)
        return {"Rendered, but could not write " + path + ": " + written.error, false};

    const int tiles = countOf(*view, [](platform::ui::View& v) { return dynamic_cast<TileView*>(&v) != nullptr; });
    const int marks =
        countOf(*view, [](platform::ui::View& v) { return dynamic_cast<NotchMarkView*>(&v) != nullptr; });
    const std::string notch = !OwnItems::notchGap() ? "no notch on the menu bar's screen"
                              : marks == 0 ? "this screen has a notch but none was drawn (strip wraps, or divider "
                                             "placement)"
                                           : "notch drawn";
    const platform::Rect f = view->frame();
    return {"Rendered the Menu Bar Items view to " + path + " (" + wholeText(f.width()) + "x" +
                wholeText(f.height()) + "pt, the width of " + board.source + "): " + std::to_string(tiles) +
                " icons, " + notch + ", " + std::to_string(GlyphStore::shared().count()) +
                " real icon images cached.",
            tiles > 0};
}

void arm() {
    if (isArmed()) return;
    RemoteVerb::handle(requestName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        // A missing path, or one that is not text, is refused as empty.
        const auto [summary, landed] = render(request.stringValue("path").value_or(""));
        Stats::record("remote.render_layout");
        platform::host::systemLog("Orvelline: remote render-layout -> " + summary);
        reply(summary, landed, true);
    });
}

bool isArmed() { return RemoteVerb::hasHandler(requestName()); }

} // namespace orv::LayoutRenderVerb
