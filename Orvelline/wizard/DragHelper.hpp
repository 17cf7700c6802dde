#pragma once
// The drag helper: a small panel docked under System Settings' window that
// carries the app's tile, so a person drags the app into a privacy list (or
// clicks + under it). It follows the window while it moves, hides when
// System Settings goes away, and with a probe turns to its granted state
// when the grant arrives. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/wizard/PermissionDragHelper.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace QVPermissionDragHelper {

inline constexpr double maxWidth = 600;
inline constexpr double panelHeight = 132;
// How far the panel may reach up over System Settings' bottom edge.
inline constexpr double tuck = 18;
inline constexpr double probeInterval = 0.5;
inline constexpr double grantedLinger = 1.6;

enum class Mode { add, notInList };
enum class Skin { standard };

using Accent = std::function<platform::Color(bool dark)>;
// The tile's frame on the screen (bottom-left coordinates) and its picture.
using Arrival = std::function<void(const platform::Rect& tile, const std::optional<platform::Image>& picture)>;

struct Request {
    std::string appName;
    Pane pane = Pane::accessibility;
    Mode mode = Mode::add;
    std::optional<std::string> target; // bundle path; none: the running app's
    Accent accent;
    std::optional<Skin> skin;
    bool openSettings = false; // open System Settings at the pane first
    std::function<bool()> probe;
    std::function<void()> onBack;
    std::function<void()> onGranted;
    Arrival arrival;
};

// A window of the window list: its owner's bundle id, layer and frame
// (top-left global coordinates).
struct WindowDescription {
    std::string ownerBundleID;
    int layer = 0;
    platform::Rect bounds;
    bool onScreen = true;
};

// The largest layer-0 window of the running System Settings wider and
// taller than 300 points (top-left coordinates); `in` absent reads the live
// window list. None when System Settings shows no such window.
std::optional<platform::Rect> settingsWindowFrame(const std::optional<std::vector<WindowDescription>>& in = std::nullopt);
// Top-left global coordinates to the window system's bottom-left ones, on
// the primary screen (or one `primaryHeight` high).
platform::Rect appKitRect(const platform::Rect& cg);
platform::Rect appKitRect(const platform::Rect& cg, double primaryHeight);
// Where the panel docks under System Settings' window (both bottom-left):
// as wide as the window up to `maxWidth`, centred under it, its top edge
// `tuck` over the window's bottom edge, kept on the visible frame.
platform::Rect dockFrame(const platform::Rect& settings, const platform::Rect& visible);
// The same, keeping clear of the app's own windows (the wizard's buttons):
// under the window (or lower, at the screen's foot) or inside its bottom
// edge, centred or flush with either side of the window or the screen: the
// first place that covers none of them, else the one that covers the least.
platform::Rect dockFrame(const platform::Rect& settings, const platform::Rect& visible,
                         const std::vector<platform::Rect>& keepClear);

// What shows of `window` around `over` lying in front of it: up to four
// strips (none when `over` covers it, the window when they do not meet).
std::vector<platform::Rect> shownParts(const platform::Rect& window, const platform::Rect& over);

// Shows the helper for a pane. A panel already up for the same pane stays
// when its mode is `add` or the one asked for; otherwise it is replaced.
void present(Request request);
// Closes the panel and forgets its callbacks. Safe when nothing shows.
void hide();
// The granted state, then closed 1.6 s later; only while a panel is up,
// not already confirming, and (when a pane is given) showing that pane.
void confirmGranted(std::optional<Pane> ifFor = std::nullopt);
bool isShowing();
std::optional<Pane> shownPane();
// The panel while it shows (the drag demo and tests find it).
std::shared_ptr<platform::ui::Window> panel();
// The tile's frame on the screen and its picture (the flight home starts there).
std::optional<platform::Rect> tileScreenFrame();
std::optional<platform::Image> tilePicture();

// Its own checks; prints one OK or FAILED line.
bool selftest();

} // namespace QVPermissionDragHelper

// What the helper's card shows.
class QVDragHelperModel {
public:
    QVDragHelperModel(std::string appName, std::string paneTitle, QVPermissionDragHelper::Mode mode,
                      std::optional<std::string> itemPath = std::nullopt,
                      QVPermissionDragHelper::Skin skin = QVPermissionDragHelper::Skin::standard,
                      QVPermissionDragHelper::Accent accent = {});
    std::string appName, paneTitle;
    QVPermissionDragHelper::Mode mode;
    std::string itemPath; // the bundle the tile carries
    QVPermissionDragHelper::Skin skin;
    QVPermissionDragHelper::Accent accent;
    bool granted = false;

    // "Drag Orvelline into the Accessibility list above" (or, when the app
    // is not in the list yet, the same with "+"), "✓ Orvelline is on".
    std::string instruction() const;
    std::string grantedLine() const;
};

// The card: the tile to drag, the instruction and Back; the granted line
// once the grant arrived.
class QVDragHelperCard : public WizardPageView {
public:
    QVDragHelperCard(std::shared_ptr<QVDragHelperModel> model, std::function<void()> onBack);
    void setGranted(bool granted);
    void render();
    void layout() override;
    // The tile's frame in the card (bottom-left of its window's content).
    std::optional<platform::Rect> tileFrameInWindow() const;
    std::shared_ptr<platform::ui::View> tile() const { return tile_.lock(); }
    const QVDragHelperModel& model() const { return *model_; }

private:
    std::shared_ptr<QVDragHelperModel> model_;
    std::function<void()> onBack_;
    std::weak_ptr<platform::ui::View> tile_;
    platform::Size laidOut_;
};

// The helper's panel class: non-activating, above normal windows.
class QVDragHelperPanel : public platform::ui::Panel {
public:
    explicit QVDragHelperPanel(platform::Rect contentRect);
};

} // namespace orv
