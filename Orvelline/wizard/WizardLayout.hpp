#pragma once
// The wizard pages' small layout: columns and rows with spacing, padding and
// cross alignment, texts that wrap at the offered width and keep their
// height, minimum and fixed frames, flexible spacers, filled and outlined
// boxes, views of a known size, one balanced-wrap box and a vertical scroll
// view. A page describes
// itself as a tree of nodes; `WizardPageView` places it as retained views.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/permissions/WizardBrand.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextLinkSource.hpp"
#include "platform/ui/View.hpp"

namespace orv {

struct WizardEdges {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    static WizardEdges all(double v) { return {v, v, v, v}; }
    static WizardEdges horizontal(double v) { return {0, v, 0, v}; }
    static WizardEdges vertical(double v) { return {v, 0, v, 0}; }
};

// Cross-axis placement: leading/trailing in a column, top/bottom in a row.
enum class WizardAlign { start, center, end };

// A run of a text that follows `url` when clicked: the bytes [start, start + length).
struct WizardTextLink {
    size_t start = 0, length = 0;
    std::string url;
};
using WizardLinkHandler = std::function<void(const std::string& url)>;

class WizardNode;
using WizardNodePtr = std::shared_ptr<WizardNode>;

class WizardNode : public std::enable_shared_from_this<WizardNode> {
public:
    enum class Kind { column, row, text, item, spacer, balanced, scroll };

    // Children laid out top to bottom (column) or leading to trailing (row).
    static WizardNodePtr column(double spacing, WizardAlign align, std::vector<WizardNodePtr> children);
    static WizardNodePtr row(double spacing, WizardAlign align, std::vector<WizardNodePtr> children);
    // A text that wraps at the offered width and takes the height it needs.
    static WizardNodePtr text(platform::AttributedString text,
                              platform::TextAlignment alignment = platform::TextAlignment::Natural);
    static WizardNodePtr text(const std::string& text, const platform::Font& font, const platform::Color& color,
                              platform::TextAlignment alignment = platform::TextAlignment::Natural);
    // A view of a fixed size, made when the node is placed.
    static WizardNodePtr item(platform::Size size, std::function<std::shared_ptr<platform::ui::View>()> make);
    // Takes what is left along its stack's axis, at least `minLength`.
    static WizardNodePtr spacer(double minLength = 0);
    // One text given the narrowest width at which it needs no more lines.
    static WizardNodePtr balanced(WizardNodePtr child);
    // `child` in a vertical scroll view, laid out at the width the view
    // leaves it. In a column it takes the height left over (none when there
    // is none), whatever its content needs. Placed again, a scroll view of
    // the same `key` keeps how far it was scrolled.
    static WizardNodePtr scroll(WizardNodePtr child, std::string key);

    // Modifiers; each returns this node.
    WizardNodePtr padding(WizardEdges edges);
    WizardNodePtr frame(std::optional<double> width, std::optional<double> height);
    WizardNodePtr minFrame(double minWidth, double minHeight);
    // Takes the whole offered width (its content aligned inside it).
    WizardNodePtr fillWidth(WizardAlign align = WizardAlign::center);
    // A rounded box behind the node (its padding included), optionally
    // outlined inside by a line of `lineWidth`.
    WizardNodePtr background(const platform::Color& fill, double cornerRadius,
                             std::optional<platform::Color> line = std::nullopt, double lineWidth = 1);
    // The background's line drawn dashed (lengths on and off, in points).
    WizardNodePtr dashed(std::vector<double> lengths);
    // The placed frame (page coordinates, y down) goes to `frames[key]`.
    WizardNodePtr reportFrame(std::string key);
    // A text cut short by its frame reports true, a whole one false.
    WizardNodePtr onCut(std::function<void(bool)> report);
    WizardNodePtr identifier(std::string id);
    // This child's own cross-axis placement in its stack.
    WizardNodePtr alignSelf(WizardAlign align);
    // A text's link run; a click on it hands its address to `follow`.
    WizardNodePtr link(WizardTextLink link, WizardLinkHandler follow);

    Kind kind() const { return kind_; }
    const std::vector<WizardNodePtr>& children() const { return children_; }

    // The size the node takes when offered `width` (absent: unbounded).
    platform::Size measure(std::optional<double> width) const;

private:
    friend class WizardPageView;
    explicit WizardNode(Kind k) : kind_(k) {}
    platform::Size measureContent(std::optional<double> width) const;
    std::vector<platform::Size> rowSizes(double width) const;
    bool isFlexibleInRow() const;

    Kind kind_;
    std::vector<WizardNodePtr> children_;
    double spacing_ = 0;
    WizardAlign align_ = WizardAlign::center;
    WizardEdges padding_;
    std::optional<double> width_, height_;
    double minWidth_ = 0, minHeight_ = 0;
    bool fillWidth_ = false;
    WizardAlign fillAlign_ = WizardAlign::center;
    std::optional<WizardAlign> alignSelf_;
    std::optional<platform::Color> fill_;
    double cornerRadius_ = 0;
    std::optional<platform::Color> line_;
    double lineWidth_ = 1;
    std::vector<double> lineDash_;
    platform::AttributedString text_;
    platform::TextAlignment textAlignment_ = platform::TextAlignment::Natural;
    platform::Size itemSize_;
    std::function<std::shared_ptr<platform::ui::View>()> make_;
    double spacerMin_ = 0;
    std::string frameKey_, identifier_;
    std::function<void(bool)> onCut_;
    std::string scrollKey_;
    std::vector<WizardTextLink> links_;
    WizardLinkHandler follow_;
};

// A laid-out text (flipped: drawn from its top-left).
// Its link runs are published as link controls and followed on a click.
class WizardTextView : public platform::ui::View, public platform::ui::TextLinkSource {
public:
    WizardTextView(platform::AttributedString text, platform::TextAlignment alignment);
    const platform::AttributedString& text() const { return text_; }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    std::string accessibilityRole() const override { return "AXStaticText"; }
    std::string accessibilityValue() const override { return text_.string(); }

    void setLinks(std::vector<WizardTextLink> links, WizardLinkHandler follow);
    std::vector<Link> textLinks() const override;
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;

private:
    platform::AttributedString text_;
    platform::TextAlignment alignment_;
    std::vector<WizardTextLink> links_;
    WizardLinkHandler follow_;
    std::optional<std::string> pressed_; // the link a press went down on
    // The link whose run holds `p` (view coordinates).
    std::optional<std::string> linkAt(platform::Point p) const;
    std::vector<platform::Rect> runRects(const WizardTextLink& link) const;
};

// The wizard's buttons: a filled rounded button, an underlined text link, or
// an outlined caps label (a row still being finished elsewhere).
class WizardButton : public platform::ui::Button {
public:
    enum class Look { filled, link, outline };
    WizardButton(Look look, std::string title, platform::Font font, platform::Color ink,
                 std::optional<platform::Color> fill, WizardEdges insets, double cornerRadius,
                 std::optional<double> wrapWidth = std::nullopt);
    // The size of its label with the insets.
    platform::Size neededSize() const;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    Look look_;
    platform::Color ink_;
    std::optional<platform::Color> fillColor_;
    WizardEdges insets_;
    double cornerRadius_;
    std::optional<double> wrapWidth_;
    platform::AttributedString label() const;
};

// A node for a wizard button (an outline button does nothing when pressed).
WizardNodePtr wizardButtonNode(WizardButton::Look look, const std::string& title, const platform::Font& font,
                               const platform::Color& ink, std::optional<platform::Color> fill, WizardEdges insets,
                               double cornerRadius, std::function<void()> action,
                               std::optional<double> wrapWidth = std::nullopt);

// The page: a flipped view that places a node tree in its bounds, again
// whenever its content or size changes.
class WizardPageView : public platform::ui::View {
public:
    WizardPageView();
    void setContent(WizardNodePtr root, std::optional<platform::Color> ground = std::nullopt,
                    std::optional<platform::Color> groundTop = std::nullopt);
    const WizardNodePtr& content() const { return root_; }
    void layout() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    // Frames reported at the last placement (page coordinates, y down).
    const std::map<std::string, platform::Rect>& reportedFrames() const { return frames_; }

private:
    void place(const WizardNode& node, const platform::Rect& frame);
    void placeContent(const WizardNode& node, const platform::Rect& box);
    WizardNodePtr root_;
    std::optional<platform::Color> ground_, groundTop_;
    std::map<std::string, platform::Rect> frames_;
    std::optional<platform::Size> placedSize_; // the size the content was last placed at
    std::map<std::string, double> scrollOffsets_; // by scroll key, while placing again
};

} // namespace orv
