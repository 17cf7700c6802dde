#pragma once
// The settings window's controller: for now what other subsystems use of it
// while the window itself is not built: the one view-to-bitmap capture, the
// walks it redraws from, the width a board gets inside a Settings pane, and
// the Arrangement pane built into whatever view hosts it. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.hpp"

namespace platform::ui {
class View;
class Window;
} // namespace platform::ui

namespace orv {

class SettingsWindowController {
public:
    // Marks a one-line prose label that must never be cut short.
    static inline const std::string proseOneLine = "prose.oneline";

    // The pane area's width at the default window size (960 pt content less
    // the 176 pt sidebar and its 1 pt rule).
    static constexpr double defaultPaneWidth = 783;
    static constexpr double sidebarAndRule = 177;

    static SettingsWindowController& shared();

    enum class Pane { arrangement };
    // The pane the window shows and the view it is built into; none while
    // no window shows a pane.
    std::optional<Pane> selectedPane;
    std::shared_ptr<platform::ui::View> paneHost;
    // Builds the selected pane afresh into its host.
    void renderPane();

    // The Arrangement pane, laid out into `host` from the top.
    void buildArrangement(platform::ui::View& host);
    // A persona radio was clicked: `tag` indexes the built-in personas.
    void previewPersona(int tag);
    // The pane's button: choose the previewed persona, arrange again, or put
    // the person's own order back.
    void applyPreviewedPersona();

    // The Settings window; none while it is closed or not built.
    std::shared_ptr<platform::ui::Window> window;

    struct BoardWidth {
        double width = 0;
        std::string source;
    };
    // The content width of a pane in the open Settings window, else of a
    // pane at the default size; `source` names which.
    BoardWidth boardWidth() const;

    // The view laid out and drawn into a bitmap of its size in points (at
    // least 1 x 1) over the window background colour of its appearance; with
    // `overlays`, hosted views and buttons are drawn again from their own
    // display on top. None when the bitmap cannot be made.
    static std::optional<platform::Bitmap> capture(platform::ui::View& view, bool overlays);
    // Views of hosted content, not descended into.
    static std::vector<platform::ui::View*> hostingViews(platform::ui::View& root);
    // Buttons and switches outside hosted content, not descended into.
    static std::vector<platform::ui::View*> buttons(platform::ui::View& root);

private:
    // Held weakly by work that finishes after a build.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orv
