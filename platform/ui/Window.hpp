#pragma once
// Windows and panels: frame in screen coordinates (bottom-left origin),
// level, style, key and main status, ordering, appearance, one content
// view, child windows that move with their parent, sheets, frame autosave,
// closing with its delegate hooks, and the window notifications (key,
// resign key, main, will close, did resize, did move, miniaturize,
// occlusion) posted on the default notification centre with the window as
// object. Every window renders offscreen to a bitmap.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

// Style-mask bits (the platform's values).
namespace style {
constexpr unsigned borderless = 0;
constexpr unsigned titled = 1 << 0;
constexpr unsigned closable = 1 << 1;
constexpr unsigned miniaturizable = 1 << 2;
constexpr unsigned resizable = 1 << 3;
constexpr unsigned utilityWindow = 1 << 4;
constexpr unsigned nonactivatingPanel = 1 << 7; // 128
constexpr unsigned fullSizeContentView = 1 << 15;
constexpr unsigned hudWindow = 1 << 13;
} // namespace style

// Window levels the app uses.
namespace level {
constexpr int normal = 0;
constexpr int floating = 3;
constexpr int modalPanel = 8;
constexpr int mainMenu = 24;
constexpr int status = 25;
constexpr int popUpMenu = 101;
constexpr int screenSaver = 1000;
} // namespace level

// Notification names (object: the window's address).
namespace note {
inline const std::string windowDidBecomeKey = "NSWindowDidBecomeKeyNotification";
inline const std::string windowDidResignKey = "NSWindowDidResignKeyNotification";
inline const std::string windowDidBecomeMain = "NSWindowDidBecomeMainNotification";
inline const std::string windowDidResignMain = "NSWindowDidResignMainNotification";
inline const std::string windowWillClose = "NSWindowWillCloseNotification";
inline const std::string windowDidResize = "NSWindowDidResizeNotification";
inline const std::string windowDidMove = "NSWindowDidMoveNotification";
inline const std::string windowDidMiniaturize = "NSWindowDidMiniaturizeNotification";
inline const std::string windowDidDeminiaturize = "NSWindowDidDeminiaturizeNotification";
inline const std::string windowDidChangeOcclusionState = "NSWindowDidChangeOcclusionStateNotification";
inline const std::string windowDidEndSheet = "NSWindowDidEndSheetNotification";
} // namespace note

enum class WindowOrdering { Above, Below, Out };

// Where a window's autosaved frame is kept ("NSWindow Frame <name>").
// The default keeps them in memory; the defaults facility can take over.
struct WindowFrameStore {
    std::function<std::optional<std::string>(const std::string& key)> read;
    std::function<void(const std::string& key, const std::string& value)> write;
};

class Window : public std::enable_shared_from_this<Window> {
public:
    // Height of the title bar of a titled window without a full-size
    // content view.
    static constexpr double titleBarHeight = 28;

    static std::shared_ptr<Window> make(Rect contentRect, unsigned styleMask = style::titled);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The live window whose address a notification carries; null when that
    // window is gone.
    static std::shared_ptr<Window> fromNotification(const Notification& n);
    static std::shared_ptr<Window> withNumber(int windowNumber);
    // Frame <-> content rectangles for a style.
    static Rect frameRectFor(const Rect& contentRect, unsigned styleMask);
    static Rect contentRectFor(const Rect& frameRect, unsigned styleMask);

    int windowNumber() const { return number_; }
    virtual bool isPanel() const { return false; }
    // "NSWindow", "NSPanel", or the demangled type name of a subclass.
    virtual std::string className() const;

    // ---- Geometry
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame, bool display = false);
    void setFrameOrigin(Point origin);
    void setContentSize(Size size);
    Rect contentRect() const { return contentRectFor(frame_, style_); }
    // The part of the content view not under the title bar, in window coordinates.
    Rect contentLayoutRect() const;
    Size minSize() const { return minSize_; }
    void setMinSize(Size s);
    // Centres the window a little above the middle of its screen's visible frame.
    void center();
    std::optional<Screen> screen() const;
    Point convertPointToScreen(Point p) const { return {p.x + frame_.minX(), p.y + frame_.minY()}; }
    Point convertPointFromScreen(Point p) const { return {p.x - frame_.minX(), p.y - frame_.minY()}; }
    Rect convertRectToScreen(const Rect& r) const { return r.offsetBy(frame_.minX(), frame_.minY()); }
    Rect convertRectFromScreen(const Rect& r) const { return r.offsetBy(-frame_.minX(), -frame_.minY()); }

    // ---- Frame autosave
    // Applies a stored frame under the name when there is a valid one,
    // then stores the frame whenever it changes. Returns whether a stored
    // frame was applied.
    bool setFrameAutosaveName(const std::string& name);
    const std::string& frameAutosaveName() const { return autosaveName_; }
    static std::string frameKey(const std::string& name) { return "NSWindow Frame " + name; }
    static void setFrameStore(WindowFrameStore store);
    static void resetFrameStore();

    // ---- Style and looks
    unsigned styleMask() const { return style_; }
    void setStyleMask(unsigned mask);
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    int level() const { return level_; }
    void setLevel(int l);
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) { background_ = std::move(c); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool on) { opaque_ = on; }
    bool hasShadow() const { return shadow_; }
    void setHasShadow(bool on) { shadow_ = on; }
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double a);
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    // A window that ignores the mouse lets a person's pointer through to the
    // window under it, as the window server hit-tests.
    void setIgnoresMouseEvents(bool on);
    // Raw collection behaviour bits; stored only.
    uint64_t collectionBehavior() const { return collection_; }
    void setCollectionBehavior(uint64_t bits) { collection_ = bits; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool on) { hidesOnDeactivate_ = on; }
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
    void setReleasedWhenClosed(bool on) { releasedWhenClosed_ = on; }
    const std::optional<Appearance>& appearance() const { return appearance_; }
    void setAppearance(std::optional<Appearance> a);
    // Own, else the application's.
    Appearance effectiveAppearance() const;

    // ---- Content
    const std::shared_ptr<View>& contentView() const { return content_; }
    // The view is resized to the content rectangle and follows it.
    void setContentView(std::shared_ptr<View> view);
    View* findView(const std::string& identifier) const;
    template <class T> T* findView(const std::string& identifier) const {
        return dynamic_cast<T*>(findView(identifier));
    }
    View* firstResponder() const { return firstResponder_.lock().get(); }
    // False when the view refuses; null makes the window itself first responder.
    bool makeFirstResponder(View* view);
    // The view that takes the keyboard when the window becomes key with no
    // first responder (so a sheet opens on a control that destroys nothing).
    View* initialFirstResponder() const { return initialFirstResponder_.lock().get(); }
    void setInitialFirstResponder(View* view);
    // The button a Return press triggers (key equivalent "\r").
    View* defaultButton() const;

    // ---- Ordering and visibility
    bool isVisible() const { return visible_; }
    void orderFront();
    void orderFrontRegardless() { orderFront(); }
    void orderBack();
    void orderOut();
    void orderWindow(WindowOrdering place, int relativeTo);
    void makeKeyAndOrderFront();
    bool isMiniaturized() const { return miniaturized_; }
    void miniaturize();
    void deminiaturize();
    // Visible, not miniaturized and at least partly on a screen.
    bool isOccludedVisible() const;
    // Whether the system reopens the window at the next launch.
    bool isRestorable() const { return restorable_; }
    void setRestorable(bool on) { restorable_ = on; }

    // ---- Key and main
    virtual bool canBecomeKey() const;
    virtual bool canBecomeMain() const;
    bool isKey() const;
    bool isMain() const;
    void makeKey();
    void makeMain();
    // Override points run when the status changes (after the state moved,
    // before the notification).
    virtual void becomeKey() {}
    virtual void resignKey() {}

    // ---- Children
    void addChildWindow(const std::shared_ptr<Window>& child, WindowOrdering place = WindowOrdering::Above);
    void removeChildWindow(const std::shared_ptr<Window>& child);
    std::vector<std::shared_ptr<Window>> childWindows() const;
    std::shared_ptr<Window> parentWindow() const { return parent_.lock(); }

    // ---- Sheets
    void beginSheet(std::shared_ptr<Window> sheet, std::function<void(int)> completion = {});
    void endSheet(const std::shared_ptr<Window>& sheet, int returnCode = 0);
    std::shared_ptr<Window> attachedSheet() const { return sheet_; }
    // The window this one is attached to as a sheet; null otherwise.
    std::shared_ptr<Window> sheetParent() const { return sheetParent_.lock(); }

    // ---- Standard actions
    // The window's part of the responder chain: "performClose:" with a close
    // button, "performMiniaturize:" with a minimize button.
    virtual bool validatesAction(const std::string& action) const;
    virtual bool performAction(const std::string& action);

    // ---- Closing
    // Asks `shouldClose`; closes when it allows. A window class that handles
    // its own close overrides both.
    virtual void performClose();
    virtual bool overridesPerformClose() const { return false; }
    // Posts will-close, runs `willClose`, orders the window and its
    // children out. A window not released on close can be shown again.
    void close();
    bool isClosed() const { return closed_; }

    // Delegate hooks; each may be empty.
    std::function<bool(Window&)> shouldClose;
    std::function<void(Window&)> willClose;
    std::function<void(Window&)> didResize;
    std::function<void(Window&)> didMove;
    std::function<void(Window&)> didBecomeKey;
    std::function<void(Window&)> didResignKey;
    // Escape or Command-period in the window, when nothing else took it.
    std::function<void(Window&)> onCancel;

    // ---- Events
    // Dispatches one event aimed at this window (location in window
    // coordinates): hit testing, key window on press, the responder chain,
    // hover tracking.
    void sendEvent(const Event& e);
    // Offers a Command (or Control) key-down to every visible view of the
    // content tree; true when one took it.
    bool performKeyEquivalent(const Event& e);
    // The view a press would reach at `p` (window coordinates).
    View* hitTest(Point p) const;

    // ---- Rendering
    // Lays out, then draws the window (frame, title bar when titled, the
    // content tree) into a bitmap of the frame's size at `scale`.
    std::optional<Bitmap> renderBitmap(double scale = Bitmap::defaultScale) const;
    fs::WriteResult writePNG(const std::string& path, double scale = Bitmap::defaultScale) const;

    // For views: the tree changed under the window.
    void viewWillLeave(View& view);

    // Subclasses are made with std::make_shared like any window; a window
    // not owned by a shared_ptr cannot be found from notifications.
    explicit Window(Rect contentRect, unsigned styleMask = style::titled);

private:
    friend class Application;
    void post(const std::string& name);
    // Makes the window visible, `place` putting it in the order.
    void show(const std::function<void()>& place);
    void applyFrame(const Rect& frame, bool notify);
    void storeAutosavedFrame();
    void setKeyState(bool on);
    void setMainState(bool on);
    void orderChildrenWithParent(bool visible);
    void updateHover(const Event& e, Point p);
    void popUpContextMenu(View* hit, const Event& e);
    void layoutContent();

    int number_ = 0;
    Rect frame_;
    unsigned style_ = 0;
    std::string title_, identifier_, autosaveName_;
    int level_ = level::normal;
    Color background_;
    bool opaque_ = true, shadow_ = true;
    double alpha_ = 1;
    bool ignoresMouse_ = false;
    uint64_t collection_ = 0;
    bool hidesOnDeactivate_ = false;
    bool releasedWhenClosed_ = true;
    std::optional<Appearance> appearance_;
    std::shared_ptr<View> content_;
    std::weak_ptr<View> firstResponder_;
    std::weak_ptr<View> initialFirstResponder_;
    bool visible_ = false, miniaturized_ = false, closed_ = false;
    bool restorable_ = true;
    bool hiddenWithParent_ = false;
    Size minSize_{};
    std::weak_ptr<Window> parent_;
    std::vector<std::weak_ptr<Window>> children_;
    std::shared_ptr<Window> sheet_;
    std::weak_ptr<Window> sheetParent_;
    std::function<void(int)> sheetCompletion_;
    std::weak_ptr<View> mouseDownView_;
    // A first press no view took: its drags and release go nowhere.
    bool swallowingClick_ = false;
    std::vector<std::pair<std::weak_ptr<View>, uint64_t>> hoverAreas_;
};

// A panel: a window that floats when asked, may take typing without
// activating the app (non-activating style), and is not released on close.
class Panel : public Window {
public:
    static std::shared_ptr<Panel> make(Rect contentRect, unsigned styleMask = style::titled);
    bool isPanel() const override { return true; }
    bool isFloatingPanel() const { return floating_; }
    // A floating panel sits at the floating level.
    void setFloatingPanel(bool on);
    bool becomesKeyOnlyIfNeeded() const { return keyOnlyIfNeeded_; }
    void setBecomesKeyOnlyIfNeeded(bool on) { keyOnlyIfNeeded_ = on; }
    bool worksWhenModal() const { return worksWhenModal_; }
    void setWorksWhenModal(bool on) { worksWhenModal_ = on; }
    bool isNonactivating() const { return (styleMask() & style::nonactivatingPanel) != 0; }

    // A per-instance answer for panel classes that take key status
    // although borderless (kit popups, escapable panels).
    std::optional<bool> canBecomeKeyOverride;
    bool canBecomeKey() const override;
    bool canBecomeMain() const override { return false; }

    explicit Panel(Rect contentRect, unsigned styleMask = style::titled);

private:
    bool floating_ = false;
    bool keyOnlyIfNeeded_ = false;
    bool worksWhenModal_ = false;
};

} // namespace platform::ui
