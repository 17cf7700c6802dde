#pragma once
// Which permissions the drag companion serves, and the words that tell a
// person what to pick in the "+" panel of a privacy list.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/View.hpp"

namespace orv {

namespace QVDragCompanion {
// The list address of every pane the drag helper knows.
const std::set<std::string>& dragCapablePanes();
bool isDragCapable(const QVPermission& permission);

enum class Mode { manualAdd, notInList };
// Kept as the adapter's interface; no flow selects `notInList` or reads it.
inline int notInListDelay = 20;

// The tile's frame on the screen and its picture, once the helper is up.
using Arrival = std::function<void(const platform::Rect& tile, const std::optional<platform::Image>& picture)>;

// Shows the drag helper for one permission at a time and confirms or hides
// it only for that permission.
class Adapter {
public:
    // The permission the helper shows for now; none when it is not showing.
    const std::optional<std::string>& permissionID() const { return permissionID_; }
    // The permission it was last shown for; hiding keeps it.
    const std::optional<std::string>& lastShownID() const { return lastShownID_; }

    // Nothing at all for a permission whose pane takes no drag.
    void show(const QVWizardProduct& product, const QVWizardBrand& brand, const QVPermission& permission, Mode mode,
              Arrival arrival = {});
    void hide();
    void hide(const std::string& ifFor);
    // The granted state for whatever pane shows, then closed.
    void confirm(const std::string& ifFor);
    bool isShowing() const;

private:
    std::optional<std::string> permissionID_, lastShownID_;
};
Adapter& shared();

// The drag helper's own checks (run once, its result given here), then
// four panes: two that take a drag and two decoys. Prints one line.
bool selftest(bool helperPassed);
} // namespace QVDragCompanion

// The in-page guide of a permission page whose pane needs the app added by
// hand: the "+" line, the app's tile to drag, an arrow and the drop picture.
namespace DragGuide {

// The tile: the brand's mark over "drag me". Under the pointer it lifts
// (scaled 1.06 about its centre, not with Reduce Motion) and its shadow
// deepens; dragging it carries the running app's bundle address.
class Tile : public platform::ui::View, public platform::ui::DraggingSource {
public:
    static constexpr double markSide = 52;
    Tile(std::optional<platform::Image> mark, std::string appName, platform::Color ink);
    ~Tile() override;

    bool hovering() const { return hovering_; }
    void setHovering(bool on);
    // The mark's scale now (it eases to its target over 0.18 s).
    double scale() const { return scale_; }
    // The shadow under the mark: opacity and blur radius.
    double shadowOpacity() const { return hovering_ ? 0.2 : 0.1; }
    double shadowRadius() const { return hovering_ ? 9 : 5; }
    // What a drag carries: the bundle's file address, or nothing.
    std::optional<std::string> draggedPath() const;

    std::string accessibilityRole() const override { return "AXImage"; }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    void mouseEntered(const platform::ui::Event& e) override;
    void mouseExited(const platform::ui::Event& e) override;
    bool mouseDown(const platform::ui::Event& e) override;
    platform::ui::DragOperation sourceOperationMask(const platform::ui::DraggingSession&) override;

private:
    void step();
    std::optional<platform::Image> mark_;
    std::string appName_;
    platform::Color ink_;
    bool hovering_ = false;
    double scale_ = 1, from_ = 1, to_ = 1, startedAt_ = 0;
    std::optional<platform::TimerId> timer_;
};

// The guide as a page lays it out.
WizardNodePtr node(const QVResolvedBrand& brand, const std::string& appName);

} // namespace DragGuide

namespace QVPermissionWizard {
// The shared companion for a permission with the configured product and
// brand; nothing before a brand is configured.
void showDragCompanion(const QVPermission& permission, QVDragCompanion::Mode mode, QVDragCompanion::Arrival arrival = {});
// "Applications > Name", "Applications in your home folder > Name", else the
// bundle's folder name + " > " + Name. `home` defaults to the user's home.
std::string pickerPath(const std::string& bundlePath, const std::optional<std::string>& home = std::nullopt);
// "Not in the list? Click + under it and choose …." for a drag-capable
// permission; none otherwise.
std::optional<std::string> plusLine(const QVPermission& permission, const std::string& bundlePath);
} // namespace QVPermissionWizard

} // namespace orv
