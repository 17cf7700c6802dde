#pragma once
// Which permissions the drag companion serves, and the words that tell a
// person what to pick in the "+" panel of a privacy list.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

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
