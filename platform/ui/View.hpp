#pragma once
// The retained view tree: frames in points in the superview's coordinates
// (unflipped unless a view says otherwise: origin bottom-left, y up),
// subviews drawn in order (later ones on top), custom drawing through a
// graphics Context, layout, hit testing, mouse, scroll and key events with
// a responder chain up the superviews, hover tracking areas, and the
// identifiers and accessibility labels by which tests and self tests find
// views.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Event.hpp"

namespace platform {
class Context;
}

namespace platform::ui {

class Window;
class Menu;
struct DraggingInfo;

// How a view follows its superview's size changes (the platform's bits).
namespace autoresize {
constexpr unsigned none = 0;
constexpr unsigned minXMargin = 1;
constexpr unsigned widthSizable = 2;
constexpr unsigned maxXMargin = 4;
constexpr unsigned minYMargin = 8;
constexpr unsigned heightSizable = 16;
constexpr unsigned maxYMargin = 32;
constexpr unsigned fill = widthSizable | heightSizable;
} // namespace autoresize

// Tracking-area options (the platform's bits; the ones that matter here).
namespace tracking {
constexpr unsigned mouseEnteredAndExited = 0x01;
constexpr unsigned mouseMoved = 0x02;
constexpr unsigned activeInKeyWindow = 0x20;
constexpr unsigned activeInActiveApp = 0x40;
constexpr unsigned activeAlways = 0x80;
constexpr unsigned inVisibleRect = 0x200;
} // namespace tracking

struct TrackingArea {
    uint64_t id = 0;
    Rect rect;            // view coordinates; ignored with inVisibleRect
    unsigned options = 0;
};

// What a layer-backed view draws around its content.
struct LayerStyle {
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    double borderWidth = 0;
    std::optional<Color> borderColor;
    bool masksToBounds = false;
};

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // ---- Geometry
    const Rect& frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);
    Rect bounds() const { return {0, 0, frame_.size.width, frame_.size.height}; }
    // Flipped views have y growing downward from their top.
    virtual bool isFlipped() const { return flipped_; }
    void setFlipped(bool on) { flipped_ = on; }
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }

    // ---- Tree
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    // Above (or below) `relativeTo`, a subview; without one, on top (bottom).
    void addSubview(std::shared_ptr<View> view, bool above, const View* relativeTo);
    void removeFromSuperview();
    void removeAllSubviews();
    void setSubviews(std::vector<std::shared_ptr<View>> views);
    bool isDescendantOf(const View& other) const;
    // The window holding the tree; null when the view is in none.
    Window* window() const { return window_; }
    std::shared_ptr<Window> windowPtr() const;

    // ---- State
    bool isHidden() const { return hidden_; }
    void setHidden(bool on);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double a);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // ---- Identity and accessibility
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t);
    const std::string& accessibilityLabel() const { return axLabel_; }
    void setAccessibilityLabel(std::string l);
    // "AXGroup" unless a control says otherwise.
    // The class name a diagnostic names the view by: the platform's name
    // ("NSScrollView", "NSButton", ...) for its own views, the demangled type
    // name for others.
    virtual std::string className() const;
    // A web view runs the script in its page and answers true; other views
    // do not run scripts.
    virtual bool evaluateJavaScript(const std::string& script) { (void)script; return false; }
    virtual std::string accessibilityRole() const { return axRole_.empty() ? "AXGroup" : axRole_; }
    void setAccessibilityRole(std::string r) { axRole_ = std::move(r); }
    bool isAccessibilityHidden() const { return axHidden_; }
    void setAccessibilityHidden(bool on) { axHidden_ = on; }
    // The text a control shows (title, value); empty for plain views.
    virtual std::string accessibilityValue() const { return {}; }

    // The first view of the subtree (this one included, depth first, in
    // subview order) with the identifier; null when none.
    View* findView(const std::string& identifier);
    template <class T> T* findView(const std::string& identifier) {
        return dynamic_cast<T*>(findView(identifier));
    }
    // Every view of the subtree with the identifier, depth first.
    std::vector<View*> findAll(const std::string& identifier);
    // The first view whose accessibility label (or, failing that, value)
    // equals `label`.
    View* findByLabel(const std::string& label);
    // Visits the subtree depth first; returning false stops the walk.
    bool visit(const std::function<bool(View&)>& fn);

    // ---- Appearance and layer
    const std::optional<Appearance>& appearance() const { return appearance_; }
    void setAppearance(std::optional<Appearance> a);
    // Own, else the nearest ancestor's, else the window's, else the app's.
    Appearance effectiveAppearance() const;
    LayerStyle& layer() { return layer_; }
    const LayerStyle& layer() const { return layer_; }

    // ---- Layout
    // Override to place subviews; the default runs `layoutHandler` when set.
    virtual void layout();
    std::function<void(View&)> layoutHandler;
    void setNeedsLayout(bool on = true);
    bool needsLayout() const { return needsLayout_; }
    void layoutSubtreeIfNeeded();
    // The natural size of the content; a negative dimension has none.
    virtual Size intrinsicContentSize() const { return {-1, -1}; }
    // The intrinsic size where known, else the frame's size.
    virtual Size fittingSize() const;
    // Sets the frame's size to the fitting size.
    virtual void sizeToFit();

    // ---- Drawing
    // Override for custom drawing (view coordinates, its own flippedness);
    // the default runs `drawHandler` when set.
    virtual void draw(Context& ctx, const Rect& dirty);
    std::function<void(View&, Context&)> drawHandler;
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // Draws the layer, the view and its subviews; `ctx` must be in this
    // view's coordinates.
    void drawHierarchy(Context& ctx);
    // This view and its subviews in a bitmap of its bounds at `scale`
    // (its effective appearance unless one is given). Absent when the
    // bitmap cannot be made (empty size).
    std::optional<Bitmap> renderBitmap(double scale = Bitmap::defaultScale,
                                       const std::optional<Appearance>& appearance = std::nullopt);
    // Renders and writes a PNG through the safe writer.
    fs::WriteResult writePNG(const std::string& path, double scale = Bitmap::defaultScale);
    // How many times the view was drawn (tests).
    int drawCount() const { return drawCount_; }

    // ---- Coordinates
    // Between this view and its window's coordinates (bottom-left origin).
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    Rect convertRectToWindow(const Rect& r) const;
    Rect convertRectFromWindow(const Rect& r) const;
    // Through the window's frame into screen coordinates; a view in no
    // window gives the window-space value unchanged.
    Rect convertRectToScreen(const Rect& r) const;
    // Between this view and another of the same window (null: the window).
    Point convert(Point p, const View* from) const;
    Point convertTo(Point p, const View* to) const;
    // A point of the superview's coordinates in this view's.
    Point fromSuperview(Point p) const;
    Point toSuperview(Point p) const;

    // ---- Hit testing and events
    // `p` in the superview's coordinates; the deepest visible view holding
    // it, or null.
    virtual View* hitTest(Point p);
    // Views that let presses through to what lies below (labels over rows).
    bool ignoresHits() const { return ignoresHits_; }
    void setIgnoresHits(bool on) { ignoresHits_ = on; }

    virtual bool acceptsFirstResponder() const { return false; }
    // The press that activated the app (a person's click into one of its
    // windows while another app was in front) reaches a view only when it
    // accepts first mouse; otherwise that press only activates.
    virtual bool acceptsFirstMouse(const Event& e) const { return false; }
    // What the window asks: yes for a touch or pen press when the view's
    // class was switched to take it (`setAcceptsFirstMouseForTouch`),
    // otherwise the view's own answer.
    bool takesFirstMouse(const Event& e) const;
    // A per-class switch (the dynamic type, subclasses not included): views
    // of the class also take the first press of a finger or a pen. Process
    // wide, main thread.
    static void setAcceptsFirstMouseForTouch(std::type_index cls, bool on);
    static bool acceptsFirstMouseForTouch(std::type_index cls);
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }
    bool isFirstResponder() const;

    // Event methods return true when the event was handled; otherwise it
    // goes up to the superview. The defaults run the matching handler.
    virtual bool mouseDown(const Event& e);
    virtual bool mouseUp(const Event& e);
    virtual bool mouseDragged(const Event& e);
    virtual bool rightMouseDown(const Event& e);
    virtual bool rightMouseUp(const Event& e);
    virtual bool otherMouseDown(const Event& e);
    virtual bool scrollWheel(const Event& e);
    virtual bool keyDown(const Event& e);
    virtual bool keyUp(const Event& e);
    // Offered to every view of the key window before the key goes to the
    // first responder; true when consumed.
    virtual bool performKeyEquivalent(const Event& e);
    // Standard actions ("copy:", "paste:", "cancelOperation:", ...) sent
    // along the responder chain: whether this view performs the action now,
    // and performing it (true when it did). The defaults ask `actionHandler`.
    virtual bool validatesAction(const std::string& action) const;
    virtual bool performAction(const std::string& action);
    // Answers for the view: with `perform` false only whether it would.
    std::function<bool(View&, const std::string& action, bool perform)> actionHandler;
    virtual void mouseEntered(const Event& e);
    virtual void mouseExited(const Event& e);
    virtual void mouseMoved(const Event& e);

    using EventHandler = std::function<bool(View&, const Event&)>;
    using HoverHandler = std::function<void(View&, const Event&)>;
    EventHandler onMouseDown, onMouseUp, onMouseDragged, onRightMouseDown, onScroll, onKeyDown;
    HoverHandler onMouseEntered, onMouseExited, onMouseMoved;

    // ---- Tracking areas (hover)
    uint64_t addTrackingArea(Rect rect, unsigned options);
    void removeTrackingArea(uint64_t id);
    void removeAllTrackingAreas();
    const std::vector<TrackingArea>& trackingAreas() const { return tracking_; }
    // Called when the geometry changed; override to rebuild areas.
    virtual void updateTrackingAreas() {}
    // The pointer is inside one of this view's tracking areas.
    bool isHovered() const { return hovered_; }

    // ---- Drag destination (see Dragging.hpp)
    // The pasteboard types the view takes drops of; a drag carrying one of
    // them makes the view a destination while the pointer is over it.
    void registerForDraggedTypes(std::vector<std::string> types) { draggedTypes_ = std::move(types); }
    void unregisterDraggedTypes() { draggedTypes_.clear(); }
    const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
    // Answers are drag operations (bits); the defaults take nothing.
    virtual unsigned draggingEntered(const DraggingInfo&) { return 0; }
    virtual unsigned draggingUpdated(const DraggingInfo&) { return 0; }
    virtual void draggingExited(const DraggingInfo&) {}
    virtual bool prepareForDragOperation(const DraggingInfo&) { return true; }
    virtual bool performDragOperation(const DraggingInfo&) { return false; }
    virtual void concludeDragOperation(const DraggingInfo&) {}

    // ---- Context menu
    // The menu a right-click on the view pops up; none by default. The
    // window asks up the superviews when no view took the press itself.
    virtual std::shared_ptr<Menu> menuForEvent(const Event&) { return nullptr; }

    // ---- Notifications to subclasses
    virtual void viewDidMoveToWindow() {}
    virtual void viewDidMoveToSuperview() {}
    virtual void frameDidChange(const Rect& oldFrame) {}
    // Hidden, alpha, tooltip or accessibility label changed (and, for
    // controls, what they show).
    virtual void attributesChanged() {}

private:
    friend class Window;
    void attachWindow(Window* w);
    void resizeSubviews(Size oldSize);
    void drawLayerBackground(Context& ctx);
    void drawLayerBorder(Context& ctx);

    Rect frame_;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    bool flipped_ = false;
    unsigned autoresizing_ = autoresize::none;
    bool hidden_ = false;
    double alpha_ = 1;
    int tag_ = 0;
    std::string identifier_, toolTip_, axLabel_, axRole_;
    bool axHidden_ = false;
    std::optional<Appearance> appearance_;
    LayerStyle layer_;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    bool ignoresHits_ = false;
    int drawCount_ = 0;
    std::vector<TrackingArea> tracking_;
    bool hovered_ = false;
    std::vector<std::string> draggedTypes_;
};

} // namespace platform::ui
