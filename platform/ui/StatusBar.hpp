#pragma once
// The status bar and this app's status items. Each item has a length
// (variable, square or fixed points), an autosave name, a button with image,
// title and tooltip, an optional menu, and a visibility. Items are entered
// into the bar through a host: the simulated Mac's window server (so other
// processes see them) or, by default, an in-process host that lays this
// app's items out on the primary display's bar. The host reports each
// item's window frame, delivers presses and asks for the item's picture.
//
// An item lives while the app holds it: releasing the last reference
// removes it from the bar, as removeStatusItem does.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

class StatusItem;

using StatusItemHandle = uint64_t;

// What the bar knows of one item, sent on creation and on every change.
struct StatusItemRecord {
    // Empty when the app gave none; the host names it ("Item-<n>").
    std::string autosaveName;
    double length = -1;      // -1 variable, -2 square, else fixed points
    double contentWidth = 0; // the button's image and title, no padding
    std::string title;       // the button's title (Accessibility title)
    std::string description; // the button's accessibility label, else its image's description
    std::string identifier;  // the autosave name
    std::string toolTip;
    bool visible = true;
    double alpha = 1;
    bool appearsDisabled = false;
    uint64_t artVersion = 0; // grows whenever the picture may have changed
};

struct StatusItemAdded {
    StatusItemHandle handle = 0;
    std::string autosaveName; // the name the item goes by
    bool visible = true;      // false when the stored visibility says hidden
};

// The window server's side of the bar (see the in-process default below).
class StatusBarHost {
public:
    virtual ~StatusBarHost() = default;
    // An item is created: it takes its seat and stored visibility now.
    virtual StatusItemAdded addItem(const StatusItemRecord& record) = 0;
    // Length, content, texts, visibility or picture changed. A visibility
    // change is stored by the host ("NSStatusItem Visible <name>").
    virtual void updateItem(StatusItemHandle handle, const StatusItemRecord& record) = 0;
    // The app renamed the item: the host treats it as created under the
    // new name (reads that name's seat and visibility).
    virtual StatusItemAdded renameItem(StatusItemHandle handle, const StatusItemRecord& record) = 0;
    // The app removed (or released) the item.
    virtual void removeItem(StatusItemHandle handle) = 0;
    // The item's window in window coordinates (the Accessibility frame
    // widened by the spacing, the bar's full height); absent while hidden
    // or not laid out.
    virtual std::optional<Rect> itemWindowFrame(StatusItemHandle handle) const = 0;
    // What the status bar reports as its thickness.
    virtual double thickness() const { return 24; }
    // Changes between these two may reach the bar together, at the end.
    virtual void beginChanges() {}
    virtual void endChanges() {}
};

// The in-process default: this app's visible items packed right to left
// from 8 pt left of the primary display's right edge, first created
// rightmost, with spacing 12 and padding 6, on the bar's full height.
class LocalStatusBarHost : public StatusBarHost {
public:
    static constexpr double spacing = 12;
    static constexpr double padding = 6;
    static constexpr double rightInset = 8;

    StatusItemAdded addItem(const StatusItemRecord& record) override;
    void updateItem(StatusItemHandle handle, const StatusItemRecord& record) override;
    StatusItemAdded renameItem(StatusItemHandle handle, const StatusItemRecord& record) override;
    void removeItem(StatusItemHandle handle) override;
    std::optional<Rect> itemWindowFrame(StatusItemHandle handle) const override;

    // Width of the item's Accessibility frame.
    static double itemWidth(const StatusItemRecord& r);
    // Stored visibility by autosave name (kept in memory here).
    std::optional<bool> storedVisibility(const std::string& name) const;
    void setStoredVisibility(const std::string& name, bool visible);
    size_t count() const { return entries_.size(); }

private:
    struct Entry {
        StatusItemHandle handle;
        StatusItemRecord record;
    };
    std::vector<Entry> entries_; // creation order
    std::vector<std::pair<std::string, bool>> visibility_;
    StatusItemHandle next_ = 1;
    int unnamed_ = 0;
};

// The item's button: a borderless button in the item's window.
class StatusBarButton : public Button {
public:
    explicit StatusBarButton(StatusItem* item);
    StatusItem* statusItem() const { return item_; }
    bool appearsDisabled() const { return appearsDisabled_; }
    void setAppearsDisabled(bool on);

    bool mouseDown(const Event& e) override;
    bool rightMouseDown(const Event& e) override;
    // A status item's button may act on the right button's release.
    bool rightMouseUp(const Event& e) override;
    Size intrinsicContentSize() const override;
    void attributesChanged() override;

private:
    friend class StatusItem;
    StatusItem* item_;
    bool appearsDisabled_ = false;
};

namespace note {
// Posted on the default centre when a status item leaves the bar (removed
// or destroyed); the object is the address of its button, so what is
// anchored there (an open dropdown) can close.
inline const std::string statusItemDidLeave = "PlatformStatusItemDidLeaveNotification";
} // namespace note

class StatusItem : public std::enable_shared_from_this<StatusItem> {
public:
    static constexpr double variableLength = -1;
    static constexpr double squareLength = -2;
    static constexpr double squareContent = 22;

    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    double length() const { return length_; }
    void setLength(double length);
    const std::shared_ptr<StatusBarButton>& button() const { return button_; }
    const std::string& autosaveName() const { return autosave_; }
    // Re-enters the item under the new name (its seat is that name's).
    void setAutosaveName(const std::string& name);
    bool isVisible() const { return visible_; }
    void setVisible(bool on);
    const std::shared_ptr<Menu>& menu() const { return menu_; }
    // With a menu, a press pops it up under the button instead of sending
    // the button's action.
    void setMenu(std::shared_ptr<Menu> m) { menu_ = std::move(m); }
    // Raw behaviour bits; stored only.
    uint64_t behavior = 0;

    StatusItemHandle handle() const { return handle_; }
    bool isRemoved() const { return removed_; }
    // The item's window (the button's); its frame is the host's.
    const std::shared_ptr<Window>& window() const { return window_; }
    // The record the host gets.
    StatusItemRecord record() const;
    // Tell the host about a change (the button calls this).
    void sync();
    // Reads the host's frame for the item's window.
    void refreshWindow();
    // The button drawn as the bar shows it, PNG at scale 2.
    std::optional<std::string> artPNG() const;

private:
    friend class StatusBar;
    StatusItem() = default;
    void enter(std::optional<std::string> autosaveName);
    void leave();

    double length_ = variableLength;
    std::shared_ptr<StatusBarButton> button_;
    std::shared_ptr<Window> window_;
    std::string autosave_;
    bool visible_ = true;
    std::shared_ptr<Menu> menu_;
    StatusItemHandle handle_ = 0;
    bool removed_ = false;
    bool syncing_ = false;
    uint64_t artVersion_ = 0;
};

class StatusBar {
public:
    static StatusBar& system();

    std::shared_ptr<StatusItem> statusItem(double length);
    // Created under the autosave name at once, so it takes that name's seat.
    std::shared_ptr<StatusItem> statusItem(double length, const std::string& autosaveName);
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);
    double thickness() const;

    // This app's items in the bar, in creation order.
    std::vector<std::shared_ptr<StatusItem>> items() const;
    std::shared_ptr<StatusItem> item(StatusItemHandle handle) const;
    std::shared_ptr<StatusItem> itemNamed(const std::string& autosaveName) const;

    // Changes made until the matching endChanges() may reach the bar as
    // one (a curtain apply changes several items at once); nestable.
    void beginChanges();
    void endChanges();
    // beginChanges() for a scope: a redraw that sets a title, a width and a
    // label reaches other processes whole, never a title without its label.
    struct Changes {
        Changes() { system().beginChanges(); }
        ~Changes() { system().endChanges(); }
        Changes(const Changes&) = delete;
        Changes& operator=(const Changes&) = delete;
    };

    // Installs a host; items already in the bar are entered into it.
    void setHost(std::shared_ptr<StatusBarHost> host);
    StatusBarHost& host() const { return *host_; }

    // ---- Called by the host
    // The bar's layout changed: every item re-reads its window frame.
    void layoutChanged();
    // A press on the item (Accessibility or a hit): mouse down and up at
    // the button's centre as the given button. False for an unknown or
    // hidden item.
    bool press(StatusItemHandle handle, int mouseButton = 0, uint64_t modifiers = 0, int clickCount = 1);
    std::optional<std::string> artPNG(StatusItemHandle handle) const;

    // A fresh in-process host and no items (test set-up).
    void resetForTests();

private:
    friend class StatusItem;
    StatusBar();
    void forget(StatusItem* item);

    std::shared_ptr<StatusBarHost> host_;
    std::vector<StatusItem*> items_; // live items, creation order
    int batching_ = 0;
};

} // namespace platform::ui
