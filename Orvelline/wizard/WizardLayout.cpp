#include "Orvelline/wizard/WizardLayout.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Orvelline/wizard/BalancedWrap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/TextCaret.hpp"
#include "platform/ui/ScrollView.hpp"

namespace orv {

using platform::Rect;
using platform::Size;

namespace {

// A rounded outline drawn inside its bounds with a dashed line.
class WizardDashedOutline : public platform::ui::View {
public:
    WizardDashedOutline(Rect frame, platform::Color color, double width, double radius, std::vector<double> dash)
        : View(frame), color_(std::move(color)), width_(width), radius_(radius), dash_(std::move(dash)) {
        setIgnoresHits(true);
        setAccessibilityHidden(true);
    }
    void draw(platform::Context& ctx, const Rect&) override {
        const double in = width_ / 2;
        const Rect r(in, in, std::max(0.0, bounds().width() - width_), std::max(0.0, bounds().height() - width_));
        ctx.setStrokeColor(color_);
        ctx.setLineWidth(width_);
        ctx.setLineDash(dash_);
        ctx.stroke(platform::Path::roundedRect(r, std::max(0.0, radius_ - in)));
    }

private:
    platform::Color color_;
    double width_, radius_;
    std::vector<double> dash_;
};

} // namespace

namespace {

// A text measured at a width (absent: one line per paragraph).
Size wizardTextSize(const platform::AttributedString& text, platform::TextAlignment alignment,
                    std::optional<double> width) {
    platform::ParagraphStyle style;
    style.alignment = alignment;
    const Size natural = platform::TextLayout(text, std::nullopt, style).size();
    if (!width || natural.width <= *width) return natural;
    return platform::TextLayout(text, std::max(*width, 1.0), style).size();
}

double spacingTotal(const WizardNode& n, double spacing) {
    return n.children().size() > 1 ? spacing * double(n.children().size() - 1) : 0;
}

// Spacers and scroll views share what a column has left.
bool takesLeftoverHeight(const WizardNode& n) {
    return n.kind() == WizardNode::Kind::spacer || n.kind() == WizardNode::Kind::scroll;
}

} // namespace

// A scroll view around a node tree: its document is a page of the content's
// height at the width left beside a scroller that takes room.
class WizardScrollView : public platform::ui::ScrollView {
public:
    WizardScrollView(WizardNodePtr content, std::string key, double offset)
        : content_(std::move(content)), key_(std::move(key)), offset_(offset) {
        setHasVerticalScroller(true);
        setDrawsBackground(false);
        page_ = std::make_shared<WizardPageView>();
        page_->setContent(content_);
        setDocumentView(page_);
    }
    const std::string& key() const { return key_; }

    void layout() override {
        double width = bounds().width();
        double height = content_->measure(width).height;
        if (scrollerStyle() == platform::ui::ScrollerStyle::legacy && height > bounds().height()) {
            width = std::max(0.0, width - legacyScrollerWidth);
            height = content_->measure(width).height;
        }
        page_->setFrameSize({width, height});
        ScrollView::layout();
        // Where the scroll view placed before it was scrolled, once its
        // document has a height to scroll.
        if (offset_) {
            scrollTo(*offset_);
            offset_.reset();
        }
    }

private:
    WizardNodePtr content_;
    std::string key_;
    std::shared_ptr<WizardPageView> page_;
    std::optional<double> offset_;
};

WizardNodePtr WizardNode::column(double spacing, WizardAlign align, std::vector<WizardNodePtr> children) {
    auto n = std::shared_ptr<WizardNode>(new WizardNode(Kind::column));
    n->spacing_ = spacing;
    n->align_ = align;
    std::erase(children, nullptr);
    n->children_ = std::move(children);
    return n;
}

WizardNodePtr WizardNode::row(double spacing, WizardAlign align, std::vector<WizardNodePtr> children) {
    auto n = column(spacing, align, std::move(children));
    n->kind_ = Kind::row;
    return n;
}

WizardNodePtr WizardNode::text(platform::AttributedString text, platform::TextAlignment alignment) {
    auto n = std::shared_ptr<WizardNode>(new WizardNode(Kind::text));
    n->text_ = std::move(text);
    n->textAlignment_ = alignment;
    return n;
}

WizardNodePtr WizardNode::text(const std::string& text, const platform::Font& font, const platform::Color& color,
                               platform::TextAlignment alignment) {
    platform::TextAttributes a;
    a.font = font;
    a.color = color;
    return WizardNode::text(platform::AttributedString(text, a), alignment);
}

WizardNodePtr WizardNode::item(Size size, std::function<std::shared_ptr<platform::ui::View>()> make) {
    auto n = std::shared_ptr<WizardNode>(new WizardNode(Kind::item));
    n->itemSize_ = size;
    n->make_ = std::move(make);
    return n;
}

WizardNodePtr WizardNode::spacer(double minLength) {
    auto n = std::shared_ptr<WizardNode>(new WizardNode(Kind::spacer));
    n->spacerMin_ = minLength;
    return n;
}

WizardNodePtr WizardNode::balanced(WizardNodePtr child) {
    auto n = std::shared_ptr<WizardNode>(new WizardNode(Kind::balanced));
    if (child) n->children_.push_back(std::move(child));
    return n;
}

WizardNodePtr WizardNode::scroll(WizardNodePtr child, std::string key) {
    auto n = std::shared_ptr<WizardNode>(new WizardNode(Kind::scroll));
    if (child) n->children_.push_back(std::move(child));
    n->scrollKey_ = std::move(key);
    return n;
}

WizardNodePtr WizardNode::padding(WizardEdges edges) {
    padding_.top += edges.top;
    padding_.leading += edges.leading;
    padding_.bottom += edges.bottom;
    padding_.trailing += edges.trailing;
    return shared_from_this();
}

WizardNodePtr WizardNode::frame(std::optional<double> width, std::optional<double> height) {
    if (width) width_ = width;
    if (height) height_ = height;
    return shared_from_this();
}

WizardNodePtr WizardNode::minFrame(double minWidth, double minHeight) {
    minWidth_ = minWidth;
    minHeight_ = minHeight;
    return shared_from_this();
}

WizardNodePtr WizardNode::fillWidth(WizardAlign align) {
    fillWidth_ = true;
    fillAlign_ = align;
    return shared_from_this();
}

WizardNodePtr WizardNode::background(const platform::Color& fill, double cornerRadius,
                                     std::optional<platform::Color> line, double lineWidth) {
    fill_ = fill;
    cornerRadius_ = cornerRadius;
    line_ = std::move(line);
    lineWidth_ = lineWidth;
    return shared_from_this();
}

WizardNodePtr WizardNode::dashed(std::vector<double> lengths) {
    lineDash_ = std::move(lengths);
    return shared_from_this();
}

WizardNodePtr WizardNode::reportFrame(std::string key) {
    frameKey_ = std::move(key);
    return shared_from_this();
}

WizardNodePtr WizardNode::onCut(std::function<void(bool)> report) {
    onCut_ = std::move(report);
    return shared_from_this();
}

WizardNodePtr WizardNode::alignSelf(WizardAlign align) {
    alignSelf_ = align;
    return shared_from_this();
}

WizardNodePtr WizardNode::link(WizardTextLink link, WizardLinkHandler follow) {
    links_.push_back(std::move(link));
    follow_ = std::move(follow);
    return shared_from_this();
}

WizardNodePtr WizardNode::identifier(std::string id) {
    identifier_ = std::move(id);
    return shared_from_this();
}

bool WizardNode::isFlexibleInRow() const {
    if (width_ || kind_ == Kind::item || kind_ == Kind::spacer) return false;
    return true;
}

// Sizes of a row's children when it has `width` inside its padding: fixed
// children first, then the flexible ones share what is left.
std::vector<Size> WizardNode::rowSizes(double width) const {
    std::vector<Size> sizes(children_.size());
    double used = spacingTotal(*this, spacing_);
    for (size_t i = 0; i < children_.size(); ++i) {
        const auto& c = *children_[i];
        if (c.kind_ == Kind::spacer) {
            used += c.spacerMin_;
        } else if (!c.isFlexibleInRow()) {
            sizes[i] = c.measure(std::nullopt);
            used += sizes[i].width;
        }
    }
    // Flexible children take their natural widths when all fit; otherwise
    // each is offered what is left after the natural widths of those after it.
    std::vector<double> natural(children_.size(), 0);
    double laterNatural = 0;
    for (size_t i = 0; i < children_.size(); ++i) {
        const auto& c = *children_[i];
        if (c.kind_ == Kind::spacer || !c.isFlexibleInRow()) continue;
        natural[i] = c.measure(std::nullopt).width;
        laterNatural += natural[i];
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        const auto& c = *children_[i];
        if (c.kind_ == Kind::spacer || !c.isFlexibleInRow()) continue;
        laterNatural -= natural[i];
        const double offer = std::max(0.0, width - used - std::min(laterNatural, (width - used) / 2));
        sizes[i] = c.measure(offer);
        used += sizes[i].width;
    }
    return sizes;
}

Size WizardNode::measureContent(std::optional<double> width) const {
    switch (kind_) {
    case Kind::text: return wizardTextSize(text_, textAlignment_, width);
    case Kind::item: return itemSize_;
    case Kind::spacer: return {0, 0};
    case Kind::scroll: return children_.empty() ? Size{0, 0} : children_.front()->measure(width);
    case Kind::balanced: {
        std::vector<QVBalancedWrap::Subview> subs;
        for (const auto& c : children_) subs.push_back([c](std::optional<double> w) { return c->measure(w); });
        return QVBalancedWrap::sizeThatFits(width, subs);
    }
    case Kind::column: {
        Size s{0, spacingTotal(*this, spacing_)};
        for (const auto& c : children_) {
            if (c->kind_ == Kind::spacer) {
                s.height += c->spacerMin_;
                continue;
            }
            const Size cs = c->measure(width);
            s.width = std::max(s.width, cs.width);
            s.height += cs.height;
        }
        return s;
    }
    case Kind::row: {
        const double inner = width.value_or(1e6);
        const auto sizes = rowSizes(inner);
        Size s{spacingTotal(*this, spacing_), 0};
        bool hasSpacer = false;
        for (size_t i = 0; i < children_.size(); ++i) {
            if (children_[i]->kind_ == Kind::spacer) {
                hasSpacer = true;
                s.width += children_[i]->spacerMin_;
            }
            s.width += sizes[i].width;
            s.height = std::max(s.height, sizes[i].height);
        }
        if (hasSpacer && width) s.width = std::max(s.width, *width);
        return s;
    }
    }
    return {0, 0};
}

Size WizardNode::measure(std::optional<double> width) const {
    const double padW = padding_.leading + padding_.trailing, padH = padding_.top + padding_.bottom;
    std::optional<double> inner;
    if (width_) inner = *width_ - padW;
    else if (width) inner = std::max(0.0, *width - padW);
    Size s = measureContent(inner);
    s.width += padW;
    s.height += padH;
    if (width_) s.width = *width_;
    if (height_) s.height = *height_;
    if (fillWidth_ && width) s.width = std::max(s.width, *width);
    s.width = std::max(s.width, minWidth_);
    s.height = std::max(s.height, minHeight_);
    return s;
}

// ---- Views

WizardTextView::WizardTextView(platform::AttributedString text, platform::TextAlignment alignment)
    : text_(std::move(text)), alignment_(alignment) {
    setFlipped(true);
    setAccessibilityLabel(text_.string());
}

void WizardTextView::draw(platform::Context& ctx, const Rect&) {
    platform::ParagraphStyle style;
    style.alignment = alignment_;
    platform::TextLayout layout(text_, bounds().width() + 0.5, style);
    layout.draw(ctx, {0, 0});
}

void WizardTextView::setLinks(std::vector<WizardTextLink> links, WizardLinkHandler follow) {
    links_ = std::move(links);
    follow_ = std::move(follow);
}

std::vector<Rect> WizardTextView::runRects(const WizardTextLink& link) const {
    platform::ParagraphStyle style;
    style.alignment = alignment_;
    // Laid out as `draw` lays it out; the view is flipped, so the layout's
    // rectangles are the view's.
    return platform::text::rangeRects(text_, bounds().width() + 0.5, style, link.start, link.length);
}

std::vector<platform::ui::TextLinkSource::Link> WizardTextView::textLinks() const {
    std::vector<Link> out;
    for (const auto& link : links_) {
        const auto rects = runRects(link);
        if (rects.empty()) continue;
        const auto runText = text_.string().substr(std::min(link.start, text_.length()), link.length);
        out.push_back({runText, link.url, rects.front().intersection(bounds())});
    }
    return out;
}

std::optional<std::string> WizardTextView::linkAt(platform::Point p) const {
    for (const auto& link : links_)
        for (const auto& r : runRects(link))
            if (r.contains(p)) return link.url;
    return std::nullopt;
}

bool WizardTextView::mouseDown(const platform::ui::Event& e) {
    pressed_ = linkAt(convertFromWindow(e.location));
    return pressed_.has_value() || View::mouseDown(e);
}

bool WizardTextView::mouseUp(const platform::ui::Event& e) {
    if (!pressed_) return View::mouseUp(e);
    const auto pressed = std::exchange(pressed_, std::nullopt);
    // Followed only when the press ends on the link it began on.
    if (linkAt(convertFromWindow(e.location)) == pressed && follow_) follow_(*pressed);
    return true;
}

WizardButton::WizardButton(Look look, std::string title, platform::Font font, platform::Color ink,
                           std::optional<platform::Color> fill, WizardEdges insets, double cornerRadius,
                           std::optional<double> wrapWidth)
    : look_(look), ink_(std::move(ink)), fillColor_(std::move(fill)), insets_(insets), cornerRadius_(cornerRadius),
      wrapWidth_(wrapWidth) {
    setFlipped(true);
    setTitle(std::move(title));
    setFont(std::move(font));
    setBordered(false);
    setRefusesFirstResponder(true);
}

platform::AttributedString WizardButton::label() const {
    platform::TextAttributes a;
    a.font = font();
    a.color = ink_;
    a.underline = look_ == Look::link;
    return platform::AttributedString(title(), a);
}

Size WizardButton::neededSize() const {
    std::optional<double> wrap;
    if (wrapWidth_) wrap = *wrapWidth_ - insets_.leading - insets_.trailing;
    const Size t = wizardTextSize(label(), platform::TextAlignment::Center, wrap);
    return {std::ceil(t.width) + insets_.leading + insets_.trailing, std::ceil(t.height) + insets_.top + insets_.bottom};
}

void WizardButton::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    if (look_ == Look::filled && fillColor_) {
        ctx.setFillColor(isHighlighted() ? wizardOpacity(*fillColor_, 0.85) : *fillColor_);
        ctx.fill(platform::Path::roundedRect(b, cornerRadius_));
    }
    if (look_ == Look::outline) {
        ctx.setStrokeColor(ink_);
        ctx.setLineWidth(1);
        ctx.stroke(platform::Path::roundedRect(b.insetBy(0.5, 0.5), cornerRadius_));
    }
    platform::ParagraphStyle style;
    style.alignment = platform::TextAlignment::Center;
    const double wrap = std::max(1.0, b.width() - insets_.leading - insets_.trailing + 0.5);
    platform::TextLayout layout(label(), wrap, style);
    const Size t = layout.size();
    layout.draw(ctx, {b.minX() + insets_.leading, b.midY() - t.height / 2});
}

WizardNodePtr wizardButtonNode(WizardButton::Look look, const std::string& title, const platform::Font& font,
                               const platform::Color& ink, std::optional<platform::Color> fill, WizardEdges insets,
                               double cornerRadius, std::function<void()> action, std::optional<double> wrapWidth) {
    auto probe = std::make_shared<WizardButton>(look, title, font, ink, fill, insets, cornerRadius, wrapWidth);
    const Size size = probe->neededSize();
    return WizardNode::item(size, [=] {
        auto b = std::make_shared<WizardButton>(look, title, font, ink, fill, insets, cornerRadius, wrapWidth);
        if (action && look != WizardButton::Look::outline) b->action = [action](platform::ui::Control&) { action(); };
        if (look == WizardButton::Look::outline) b->setEnabled(false);
        return b;
    });
}

WizardPageView::WizardPageView() { setFlipped(true); }

void WizardPageView::setContent(WizardNodePtr root, std::optional<platform::Color> ground,
                                std::optional<platform::Color> groundTop) {
    root_ = std::move(root);
    ground_ = std::move(ground);
    groundTop_ = std::move(groundTop);
    placedSize_.reset();
    setNeedsLayout();
    setNeedsDisplay();
}

void WizardPageView::layout() {
    // Placing adds subviews, which asks for layout again: place only when the
    // content or the size changed, or a live window redraws without end.
    if (placedSize_ && *placedSize_ == bounds().size) return;
    scrollOffsets_.clear();
    for (const auto& v : subviews())
        if (auto* scroll = dynamic_cast<WizardScrollView*>(v.get())) scrollOffsets_[scroll->key()] = scroll->scrollOffset();
    removeAllSubviews();
    frames_.clear();
    if (root_) place(*root_, bounds());
    scrollOffsets_.clear();
    placedSize_ = bounds().size;
}

void WizardPageView::draw(platform::Context& ctx, const Rect&) {
    if (!ground_) return;
    const Rect b = bounds();
    if (groundTop_) {
        ctx.fillLinearGradient(platform::Path::rect(b), {0, 0}, {0, b.height()},
                               {{*groundTop_, 0}, {*ground_, 1}});
    } else {
        ctx.setFillColor(*ground_);
        ctx.fillRect(b);
    }
}

void WizardPageView::place(const WizardNode& node, const Rect& frame) {
    if (!node.frameKey_.empty()) frames_[node.frameKey_] = frame;
    if (node.fill_) {
        auto box = std::make_shared<platform::ui::View>(frame);
        box->setFlipped(true);
        box->layer().backgroundColor = node.fill_;
        box->layer().cornerRadius = node.cornerRadius_;
        if (node.line_ && node.lineDash_.empty()) {
            box->layer().borderColor = node.line_;
            box->layer().borderWidth = node.lineWidth_;
        } else if (node.line_) {
            box->addSubview(std::make_shared<WizardDashedOutline>(Rect(0, 0, frame.width(), frame.height()), *node.line_,
                                                                  node.lineWidth_, node.cornerRadius_, node.lineDash_));
        }
        box->setIgnoresHits(true);
        box->setAccessibilityHidden(true);
        addSubview(box);
    }
    const Rect box(frame.minX() + node.padding_.leading, frame.minY() + node.padding_.top,
                   std::max(0.0, frame.width() - node.padding_.leading - node.padding_.trailing),
                   std::max(0.0, frame.height() - node.padding_.top - node.padding_.bottom));
    placeContent(node, box);
}

void WizardPageView::placeContent(const WizardNode& node, const Rect& box) {
    using Kind = WizardNode::Kind;
    const auto cross = [](WizardAlign a, double room, double size) {
        switch (a) {
        case WizardAlign::start: return 0.0;
        case WizardAlign::center: return (room - size) / 2;
        case WizardAlign::end: return room - size;
        }
        return 0.0;
    };
    switch (node.kind_) {
    case Kind::spacer: return;
    case Kind::scroll: {
        if (node.children_.empty()) return;
        const auto kept = scrollOffsets_.find(node.scrollKey_);
        auto v = std::make_shared<WizardScrollView>(node.children_.front(), node.scrollKey_,
                                                    kept == scrollOffsets_.end() ? 0 : kept->second);
        v->setFrame(box);
        if (!node.identifier_.empty()) v->setIdentifier(node.identifier_);
        addSubview(v);
        return;
    }
    case Kind::text: {
        auto v = std::make_shared<WizardTextView>(node.text_, node.textAlignment_);
        const Size need = node.measureContent(box.width());
        // At the top of a taller frame; a shorter one cuts the text.
        v->setFrame(Rect(box.minX(), box.minY(), box.width(), std::min(need.height, box.height())));
        if (!node.identifier_.empty()) v->setIdentifier(node.identifier_);
        if (!node.links_.empty()) v->setLinks(node.links_, node.follow_);
        addSubview(v);
        if (node.onCut_) node.onCut_(need.height > box.height() + 0.5);
        return;
    }
    case Kind::item: {
        if (!node.make_) return;
        auto v = node.make_();
        if (!v) return;
        const Size s = node.itemSize_;
        v->setFrame(Rect(box.minX() + (box.width() - s.width) / 2, box.minY() + (box.height() - s.height) / 2,
                         s.width, s.height));
        if (!node.identifier_.empty()) v->setIdentifier(node.identifier_);
        addSubview(v);
        return;
    }
    case Kind::balanced: {
        if (node.children_.empty()) return;
        // The balanced width, centred in what the box was given.
        const Size s = node.measureContent(box.width());
        place(*node.children_.front(),
              Rect(box.minX() + std::max(0.0, (box.width() - s.width) / 2), box.minY(), std::min(s.width, box.width()),
                   s.height));
        return;
    }
    case Kind::column: {
        std::vector<Size> sizes;
        double total = spacingTotal(node, node.spacing_);
        int spacers = 0;
        for (const auto& c : node.children_) {
            if (takesLeftoverHeight(*c)) {
                sizes.push_back({c->kind_ == Kind::scroll ? box.width() : 0, c->spacerMin_});
                ++spacers;
            } else {
                sizes.push_back(c->measure(box.width()));
            }
            total += sizes.back().height;
        }
        const double extra = std::max(0.0, box.height() - total);
        double y = box.minY() + (spacers ? 0 : extra / 2);
        for (size_t i = 0; i < node.children_.size(); ++i) {
            const auto& c = *node.children_[i];
            double h = sizes[i].height;
            if (takesLeftoverHeight(c)) h += extra / spacers;
            double w = std::min(sizes[i].width, box.width());
            if (c.fillWidth_) w = box.width();
            place(c, Rect(box.minX() + cross(c.alignSelf_.value_or(node.align_), box.width(), w), y, w, h));
            y += h + node.spacing_;
        }
        return;
    }
    case Kind::row: {
        auto sizes = node.rowSizes(box.width());
        double total = spacingTotal(node, node.spacing_);
        int spacers = 0;
        for (size_t i = 0; i < node.children_.size(); ++i) {
            if (node.children_[i]->kind_ == Kind::spacer) {
                sizes[i].width = node.children_[i]->spacerMin_;
                ++spacers;
            }
            total += sizes[i].width;
        }
        double contentH = 0;
        for (const auto& s : sizes) contentH = std::max(contentH, s.height);
        const double extra = std::max(0.0, box.width() - total);
        const double top = box.minY(), room = std::max(contentH, box.height());
        double x = box.minX() + (spacers ? 0 : extra / 2);
        for (size_t i = 0; i < node.children_.size(); ++i) {
            const auto& c = *node.children_[i];
            double w = sizes[i].width;
            if (c.kind_ == Kind::spacer) w += extra / spacers;
            place(c, Rect(x, top + cross(c.alignSelf_.value_or(node.align_), room, sizes[i].height), w,
                          sizes[i].height));
            x += w + node.spacing_;
        }
        return;
    }
    }
}

} // namespace orv
