#pragma once
// A scroll view: a document view seen through a clip that fills the view
// inside its border, its top at the top, moved by the scroll wheel; an
// overlay vertical scroller shows while the document is taller than the
// clip, when the view has one; a background and a border when asked. The
// document keeps its height (a table at least the clip's) and takes the
// clip's width.
#include <memory>
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

enum class BorderType { none, line, bezel };

class ScrollView : public View {
public:
    std::string className() const override { return "NSScrollView"; }
    static constexpr double scrollerWidth = 7;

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

    // How far the document is scrolled down from its top, in points.
    double scrollOffset() const { return offset_; }
    void scrollTo(double offset);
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

    std::shared_ptr<View> clip_;
    std::shared_ptr<View> scroller_;
    std::shared_ptr<View> document_;
    bool vertical_ = false;
    bool drawsBackground_ = true;
    Color background_ = Color::controlBackground();
    BorderType border_ = BorderType::none;
    double offset_ = 0;
};

} // namespace platform::ui
