#include "platform/ui/TableView.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/ScrollView.hpp"

namespace platform::ui {

TableView::TableView(Rect frame) : Control(frame) {}

void TableRowView::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    setNeedsDisplay();
    attributesChanged();
}

void TableRowView::setSelectionHighlightStyle(TableSelectionHighlight style) {
    highlight_ = style;
    setNeedsDisplay();
}

void TableRowView::drawSelection(Context& ctx, const Rect&) {
    ctx.setFillColor(isEmphasized() ? Color::controlAccent() : Color::quaternaryLabel());
    ctx.fillRect(bounds());
}

void TableRowView::draw(Context& ctx, const Rect& dirty) {
    if (selected_ && highlight_ != TableSelectionHighlight::none) drawSelection(ctx, dirty);
}

void TableView::setSelectionHighlightStyle(TableSelectionHighlight style) {
    highlight_ = style;
    markRows();
}

void TableView::markRows() {
    for (size_t i = 0; i < rowViews_.size(); ++i)
        if (auto* row = dynamic_cast<TableRowView*>(rowViews_[i].get())) {
            row->setSelectionHighlightStyle(highlight_);
            row->setSelected(int(i) == selected_);
        }
}

void TableView::setSelected(int row) {
    if (row == selected_) return;
    selected_ = row;
    markRows();
    if (auto d = delegate.lock()) d->selectionDidChange(*this);
}

void TableView::selectRow(int row, bool) {
    assertMain("TableView::selectRow");
    if (row < 0 || row >= rows_) return;
    setSelected(row);
}

void TableView::deselectAll() { setSelected(-1); }

void TableView::setRowHeight(double h) {
    rowHeight_ = std::max(1.0, h);
    reloadData();
}

void TableView::setRowSpacing(double s) {
    spacing_ = std::max(0.0, s);
    reloadData();
}

void TableView::setBackgroundColor(std::optional<Color> c) {
    background_ = std::move(c);
    setNeedsDisplay();
}

void TableView::setDraggingSourceOperationMask(DragOperation mask, bool local) {
    (local ? localMask_ : otherMask_) = mask;
}

void TableView::reloadData() {
    assertMain("TableView::reloadData");
    auto source = dataSource.lock();
    rows_ = source ? std::max(0, source->numberOfRows(*this)) : 0;
    if (selected_ >= rows_) selected_ = -1;
    // As tall as its rows, and in a scroll view at least as tall as what
    // it shows; a click below the rows is still the table's.
    double height = contentHeight();
    if (ScrollView* scroll = enclosingScrollView()) {
        height = std::max(height, scroll->clipRect().height());
        scroll->setNeedsLayout(); // its scroller follows the new height
    }
    setFrameSize({frame().width(), height});
    rowsDue_ = true;
    setNeedsLayout();
    setNeedsDisplay();
}

ScrollView* TableView::enclosingScrollView() const {
    for (View* v = superview(); v; v = v->superview())
        if (auto* scroll = dynamic_cast<ScrollView*>(v)) return scroll;
    return nullptr;
}

Rect TableView::rectOfRow(int row) const { return {0, row * pitch(), bounds().width(), rowHeight_}; }

int TableView::rowAt(Point p) const {
    if (p.x < 0 || p.x >= bounds().width() || p.y < 0) return -1;
    const int row = int(std::floor(p.y / pitch()));
    if (row >= rows_ || p.y - row * pitch() >= rowHeight_) return -1;
    return row;
}

std::pair<int, TableDropOperation> TableView::dropTarget(Point p) const {
    if (rows_ == 0 || p.y < 0) return {0, TableDropOperation::above};
    if (p.y >= contentHeight()) return {rows_, TableDropOperation::above};
    const int row = int(std::floor(p.y / pitch()));
    const double into = (p.y - row * pitch()) / pitch();
    // The outer quarters of a row are the gaps before and after it.
    if (into < 0.25) return {row, TableDropOperation::above};
    if (into >= 0.75) return {row + 1, TableDropOperation::above};
    return {row, TableDropOperation::on};
}

void TableView::buildRows() {
    rowsDue_ = false;
    builtWidth_ = bounds().width();
    for (auto& v : rowViews_) v->removeFromSuperview();
    rowViews_.clear();
    auto d = delegate.lock();
    for (int i = 0; i < rows_; ++i) {
        std::shared_ptr<View> row = d ? d->rowViewForRow(*this, i) : nullptr;
        if (!row) row = std::make_shared<View>();
        row->setFrame(rectOfRow(i));
        row->setAutoresizingMask(autoresize::widthSizable);
        if (auto content = d ? d->viewForRow(*this, i) : nullptr) {
            content->setFrame({0, 0, builtWidth_, rowHeight_});
            content->setAutoresizingMask(autoresize::widthSizable);
            row->addSubview(content);
        }
        addSubview(row);
        rowViews_.push_back(std::move(row));
    }
    markRows();
}

void TableView::layout() {
    if (rowsDue_ || builtWidth_ != bounds().width()) buildRows();
    Control::layout();
}

View* TableView::rowView(int row) {
    if (rowsDue_ || builtWidth_ != bounds().width()) buildRows();
    return row >= 0 && row < int(rowViews_.size()) ? rowViews_[row].get() : nullptr;
}

View* TableView::viewAtRow(int row) {
    View* r = rowView(row);
    return r && !r->subviews().empty() ? r->subviews().front().get() : nullptr;
}

void TableView::draw(Context& ctx, const Rect&) {
    if (!background_) return;
    ctx.setFillColor(*background_);
    ctx.fillRect(bounds());
}

bool TableView::mouseDown(const Event& e) {
    pressedAt_ = convertFromWindow(e.location);
    pressedRow_ = rowAt(pressedAt_);
    dragged_ = false;
    return true;
}

bool TableView::mouseDragged(const Event& e) {
    if (dragged_ || pressedRow_ < 0) return true;
    const Point p = convertFromWindow(e.location);
    if (std::hypot(p.x - pressedAt_.x, p.y - pressedAt_.y) <= dragSlop) return true;
    dragged_ = true;
    auto source = dataSource.lock();
    auto carried = source ? source->pasteboardWriterForRow(*this, pressedRow_) : std::nullopt;
    if (!carried) return true;
    DraggingItem item;
    item.item = std::move(*carried);
    item.frame = rectOfRow(pressedRow_);
    if (View* row = rowView(pressedRow_))
        if (auto picture = row->renderBitmap()) item.image = Image::fromBitmap(*picture);
    DraggingSession::begin(*this, {std::move(item)}, e,
                           std::shared_ptr<DraggingSource>(shared_from_this(), static_cast<DraggingSource*>(this)));
    return true;
}

bool TableView::mouseUp(const Event& e) {
    if (dragged_) return true;
    clickedRow_ = rowAt(convertFromWindow(e.location));
    if (clickedRow_ >= 0) setSelected(clickedRow_);
    sendAction();
    return true;
}

DragOperation TableView::validate(const DraggingInfo& info) {
    proposed_ = dropTarget(convertFromWindow(info.location));
    auto source = dataSource.lock();
    return source ? source->validateDrop(*this, info, proposed_.first, proposed_.second) : dragOperation::none;
}

unsigned TableView::draggingEntered(const DraggingInfo& info) { return validate(info); }
unsigned TableView::draggingUpdated(const DraggingInfo& info) { return validate(info); }

bool TableView::performDragOperation(const DraggingInfo& info) {
    if (validate(info) == dragOperation::none) return false;
    auto source = dataSource.lock();
    return source && source->acceptDrop(*this, info, proposed_.first, proposed_.second);
}

} // namespace platform::ui
