#pragma once
// A scroll view: a document view seen through a clip that fills the view
// inside its border, its top at the top, moved by the scroll wheel; a
// vertical scroller shows while the document is taller than the clip, when
// the view has one; a background and a border when asked. The document keeps
// its height (a table at least the clip's) and takes the clip's width.
//
// Scrollers follow the person's "Show scroll bars" setting, as on macOS: an
// overlay scroller floats over the document; a legacy one ("Always", the
// global preference AppleShowScrollBars) takes its width from the clip while
// it shows, so the document narrows.
#include <memory>
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

enum class BorderType { none, line, bezel };
enum class ScrollerStyle { overlay, legacy };

class ScrollView : public View {
public:
    std::string className() const override { return "NSScrollView"; }
    static constexpr double scrollerWidth = 7;       // overlay
    static constexpr double legacyScrollerWidth = 15; // takes room

    // The style the person's setting asks for: legacy when the global
    // preference "AppleShowScrollBars" reads "Always", overlay otherwise.
    static ScrollerStyle preferredScrollerStyle();

    explicit ScrollView(Rect frame = {});

    View* documentView() const { return document_.get(); }
    void setDocumentView(std::shared_ptr<View> view);

    bool hasVerticalScroller() const { return vertical_; }
    void setHasVerticalScroller(bool on);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(Color c);
    BorderType borderType() const { return border_; }
    void setBorderType(BorderType b);
    // The preferred style when the view is made.
    ScrollerStyle scrollerStyle() const { return scrollerStyle_; }
    void setScrollerStyle(ScrollerStyle style);

    // How far the document is scrolled down from its top, in points.
    double scrollOffset() const { return offset_; }
    void scrollTo(double offset);
    // The clip: inside the border, less the room a legacy scroller took at
    // the last layout (the content size).
    Rect clipRect() const;
    // The clip view's bounds origin in the document's coordinates: y counts
    // up from the document's bottom unless the document is flipped (the
    // simulated scroll views scroll vertically only, so x stays 0).
    Point clipOrigin() const;
    // Scrolls so that the clip view's bounds start at `origin` (clamped);
    // the scroller follows.
    void scrollClipTo(Point origin);
    // The vertical scroller shows (the view has one and the document is taller).
    bool showsVerticalScroller() const;

    void layout() override;
    void draw(Context& ctx, const Rect& dirty) override;
    bool scrollWheel(const Event& e) override;

private:
    class Clip;
    class Scroller;
    double maxOffset() const;
    Rect insideBorder() const;

    std::shared_ptr<View> clip_;
    std::shared_ptr<View> scroller_;
    std::shared_ptr<View> document_;
    bool vertical_ = false;
    bool drawsBackground_ = true;
    Color background_ = Color::controlBackground();
    BorderType border_ = BorderType::none;
    ScrollerStyle scrollerStyle_;
    double scrollerRoom_ = 0;
    double offset_ = 0;
};

} // namespace platform::ui
