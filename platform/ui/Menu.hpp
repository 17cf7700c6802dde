#pragma once
// Menus and menu items: title, key equivalent with modifiers, tag,
// represented object, state, enabled and hidden, image, submenu and action;
// delegate hooks (needs update, will open, did close) and validation.
//
// Popping a menu up is a nested tracking session: the main loop is in
// tracking mode while it is up. Nobody sits at the simulated Mac, so who
// answers is scriptable: a test queues answers (pick an item by title path,
// by index, or dismiss) or installs a responder that runs while the menu is
// up; with neither the menu is dismissed. Every pop-up is recorded.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/Event.hpp"

namespace platform::ui {

class Menu;
class View;

class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    explicit MenuItem(std::string title = {}, std::function<void(MenuItem&)> action = {},
                      std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> make(std::string title, std::function<void(MenuItem&)> action = {},
                                          std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> separator();

    std::string title;
    // Lower-case letter: no Shift; an upper-case letter implies Shift.
    std::string keyEquivalent;
    uint64_t keyEquivalentModifierMask = modifier::command;
    int tag = 0;
    std::any representedObject;
    ControlState state = ControlState::Off;
    bool hidden = false;
    bool allowsKeyEquivalentWhenHidden = false;
    std::optional<Image> image;
    std::string identifier;
    std::string toolTip;
    int indentationLevel = 0;
    std::function<void(MenuItem&)> action;
    // The platform's name of the action ("pick:", "performClose:", "copy:");
    // empty for a plain one.
    std::string actionName;
    // Drawn in place of the title, at its own size.
    std::shared_ptr<View> view;

    bool isSeparator() const { return separator_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> m);
    bool hasSubmenu() const { return submenu_ != nullptr; }
    Menu* menu() const { return menu_; }

    // Runs the action (when enabled): the item's own, else its action name
    // sent along the responder chain. Returns whether something ran.
    bool perform();
    // Whether choosing it would run something now: its own action, or a
    // responder that performs its action name.
    bool hasTarget() const;

private:
    friend class Menu;
    bool separator_ = false;
    bool enabled_ = true;
    std::shared_ptr<Menu> submenu_;
    Menu* menu_ = nullptr;
};

class Menu : public std::enable_shared_from_this<Menu> {
public:
    explicit Menu(std::string title = {});
    static std::shared_ptr<Menu> make(std::string title = {});

    std::string title;
    // Items with something to run (see MenuItem::hasTarget) are enabled by
    // validation; the others are disabled.
    bool autoenablesItems = true;
    double minimumWidth = 0;
    std::optional<Font> font;
    std::string identifier;

    // Delegate hooks.
    std::function<void(Menu&)> needsUpdate;
    std::function<void(Menu&)> willOpen;
    std::function<void(Menu&)> didClose;
    // Validation of one item while auto-enabling; empty: every item with an
    // action is enabled.
    std::function<bool(const MenuItem&)> validate;

    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    size_t numberOfItems() const { return items_.size(); }
    std::shared_ptr<MenuItem> addItem(std::shared_ptr<MenuItem> item);
    std::shared_ptr<MenuItem> addItem(std::string title, std::function<void(MenuItem&)> action = {},
                                      std::string keyEquivalent = {});
    void addSeparator();
    void insertItem(std::shared_ptr<MenuItem> item, size_t index);
    void removeItem(const std::shared_ptr<MenuItem>& item);
    void removeItemAt(size_t index);
    void removeAllItems();
    std::shared_ptr<MenuItem> item(size_t index) const;
    std::shared_ptr<MenuItem> itemWithTitle(const std::string& title) const;
    std::shared_ptr<MenuItem> itemWithTag(int tag) const;
    std::shared_ptr<MenuItem> itemWithIdentifier(const std::string& id) const;
    std::optional<size_t> indexOf(const MenuItem& item) const;
    Menu* supermenu() const { return supermenu_; }

    // Runs the delegate's needs-update and the validation (what the system
    // does before showing the menu or matching a key).
    void update();
    // Finds an item (submenus too, hidden ones only when they allow it)
    // whose key equivalent and modifiers match the key-down, validates
    // and performs it. True when one was performed.
    bool performKeyEquivalent(const Event& e);
    // Runs the item at `index` as if chosen.
    bool performActionForItem(size_t index);

    // Pops the menu up at `location` (in `view`'s coordinates, or the screen
    // without a view), `positioning` under the pointer. Returns whether an
    // item was chosen; its action runs after the menu has closed.
    bool popUp(const MenuItem* positioning, Point location, const View* view);
    // Ends the tracking session of this menu (or its submenu) as dismissed.
    void cancelTracking();
    bool isTracking() const;

    // The menu drawn as it shows when popped up (rows 22 pt, separators
    // 11 pt), with `highlighted` drawn selected.
    std::optional<Bitmap> renderBitmap(double scale = Bitmap::defaultScale,
                                       const MenuItem* highlighted = nullptr) const;
    Size size() const;
    // The visible row `y` points below the menu's top crosses, as drawn;
    // null over a separator, the padding or outside.
    std::shared_ptr<MenuItem> itemAtOffset(double y) const;

private:
    friend class MenuItem;
    std::vector<std::shared_ptr<MenuItem>> items_;
    Menu* supermenu_ = nullptr;
};

// Posted on the default centre while a pop-up menu tracks, the menu's
// address as the object and the menu itself under "menu" (a weak pointer).
namespace menuNote {
inline const std::string didBeginTracking = "NSMenuDidBeginTrackingNotification";
inline const std::string didEndTracking = "NSMenuDidEndTrackingNotification";
} // namespace menuNote

// The scripted person at the menus.
class MenuTracking {
public:
    struct Answer {
        enum class Kind { Pick, PickIndex, Dismiss };
        Kind kind = Kind::Dismiss;
        // Titles from the popped menu down through submenus.
        std::vector<std::string> path;
        std::vector<size_t> indexPath;
    };
    // "Sub > Item" picks Item in the submenu Sub.
    static Answer pick(const std::string& titlePath);
    static Answer pickIndex(std::vector<size_t> indexPath);
    static Answer dismiss();

    // Queues the answer for the next pop-up (first in, first out).
    static void script(Answer answer);
    // Runs while a menu is up (tracking mode); its answer is taken unless it
    // cancelled tracking. Takes precedence over queued answers.
    static void setResponder(std::function<Answer(Menu&)> responder);
    static size_t pendingAnswers();

    struct Record {
        std::string menuTitle;
        std::vector<std::string> itemTitles; // visible items, "-" for separators
        Point location;                      // in screen coordinates
        std::string viewIdentifier;          // the view it popped up in, when any
        double time = 0;                     // uptime
        // "picked Title", "picked Sub > Item", "dismissed", "cancelled",
        // "refused Title (disabled)", "refused Title (not found)".
        std::string outcome;
        bool chose = false;
    };
    // The latest keptRecords, oldest first: an app that runs for weeks pops
    // up menus without end.
    static constexpr size_t keptRecords = 256;
    static const std::vector<Record>& records();
    static std::optional<Record> last();

    // The menu being tracked; null when none.
    static Menu* trackingMenu();
    // Where the app asked the innermost popped menu to show its top-left
    // corner, in screen coordinates; absent when none is up.
    static std::optional<Point> trackingLocation();

    static void resetForTests();
};

} // namespace platform::ui
