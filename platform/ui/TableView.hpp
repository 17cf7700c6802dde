#pragma once
// A table of one column: a data source gives the row count and drag and
// drop answers, a delegate a view per row and the row view that holds it.
// Rows are stacked from the top (the table is flipped) at a fixed height
// with no header; the rows' views are built when the table is laid out at
// its width, after each reloadData. No selection of its own: a row view
// that shows one draws it. A click sends the action with `clickedRow` set
// (-1 outside any row). Dragging a row hands the data source's pasteboard
// item to a drag session with the operations the table allows inside the
// application; as a destination it proposes a row and an operation
// ("above" a row, the gap before it, or "on" it) for the data source to
// validate and accept. A click on a row selects that one row (the delegate
// hears of every change of selection); a `TableRowView` learns whether it
// is selected and draws the selection in the table's highlight style.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/Pasteboard.hpp"

namespace platform::ui {

class ScrollView;
class TableView;

enum class TableDropOperation { on, above };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView& table) = 0;
    // What a dragged row carries; none: the row does not drag.
    virtual std::optional<PasteboardItem> pasteboardWriterForRow(TableView&, int /*row*/) { return std::nullopt; }
    // The operation a drop at the proposed place would do; none refuses it.
    virtual DragOperation validateDrop(TableView&, const DraggingInfo&, int /*row*/, TableDropOperation) {
        return dragOperation::none;
    }
    virtual bool acceptDrop(TableView&, const DraggingInfo&, int /*row*/, TableDropOperation) { return false; }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The row's content, laid over the whole row; none leaves it empty.
    virtual std::shared_ptr<View> viewForRow(TableView& table, int row) = 0;
    // The view behind the content; none: a plain one.
    virtual std::shared_ptr<View> rowViewForRow(TableView&, int /*row*/) { return nullptr; }
    // The selected row changed, by a click or by `selectRow`.
    virtual void selectionDidChange(TableView&) {}
};

enum class TableSelectionHighlight { none, regular };

// A row's view that draws the selection while its row is selected.
class TableRowView : public View {
public:
    using View::View;
    bool isSelected() const { return selected_; }
    void setSelected(bool on);
    TableSelectionHighlight selectionHighlightStyle() const { return highlight_; }
    void setSelectionHighlightStyle(TableSelectionHighlight style);
    // Whether the selection shows as the key table's; can be forced off by a subclass.
    virtual bool isEmphasized() const { return emphasized_; }
    virtual void setEmphasized(bool on) { emphasized_ = on; }
    // Fills the selection; called before the content draws, only while selected.
    virtual void drawSelection(Context& ctx, const Rect& dirty);
    void draw(Context& ctx, const Rect& dirty) override;
    std::string accessibilityRole() const override { return "AXRow"; }

private:
    bool selected_ = false;
    bool emphasized_ = true;
    TableSelectionHighlight highlight_ = TableSelectionHighlight::regular;
};

class TableView : public Control, public DraggingSource {
public:
    std::string className() const override { return "NSTableView"; }
    // The pointer travel that turns a press on a row into a drag.
    static constexpr double dragSlop = 3;

    explicit TableView(Rect frame = {});

    // Held weakly, as the platform holds them.
    std::weak_ptr<TableViewDataSource> dataSource;
    std::weak_ptr<TableViewDelegate> delegate;

    const std::string& columnIdentifier() const { return column_; }
    void setColumnIdentifier(std::string id) { column_ = std::move(id); }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    // Vertical space between rows.
    double rowSpacing() const { return spacing_; }
    void setRowSpacing(double s);
    // None: clear.
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> c);
    // The operations a row drag allows inside the application and outside
    // it (drags never leave the application here, so the second is kept
    // only for what it says).
    void setDraggingSourceOperationMask(DragOperation mask, bool local);
    DragOperation draggingSourceOperationMask(bool local) const { return local ? localMask_ : otherMask_; }

    // Asks the data source for the row count again and rebuilds the rows'
    // views at the next layout.
    void reloadData();
    int numberOfRows() const { return rows_; }
    // The rows' height together.
    double contentHeight() const { return rows_ * pitch(); }
    ScrollView* enclosingScrollView() const;
    // The row under a point of the table (-1 for none).
    int rowAt(Point p) const;
    Rect rectOfRow(int row) const;
    // The row's view and its content, built now when due; null outside.
    View* rowView(int row);
    View* viewAtRow(int row);
    // The row of the last click (-1 outside any row or before any).
    int clickedRow() const { return clickedRow_; }
    // The selected row, -1 for none. One row at most: `extending` is
    // accepted for its shape and selects the row alone all the same.
    int selectedRow() const { return selected_; }
    void selectRow(int row, bool extending = false);
    void deselectAll();
    TableSelectionHighlight selectionHighlightStyle() const { return highlight_; }
    void setSelectionHighlightStyle(TableSelectionHighlight style);
    // Where a drop at a point of the table would land.
    std::pair<int, TableDropOperation> dropTarget(Point p) const;

    bool isFlipped() const override { return true; }
    void layout() override;
    void draw(Context& ctx, const Rect& dirty) override;
    bool mouseDown(const Event& e) override;
    bool mouseDragged(const Event& e) override;
    bool mouseUp(const Event& e) override;
    std::string accessibilityRole() const override { return "AXTable"; }

    unsigned draggingEntered(const DraggingInfo& info) override;
    unsigned draggingUpdated(const DraggingInfo& info) override;
    bool performDragOperation(const DraggingInfo& info) override;
    DragOperation sourceOperationMask(const DraggingSession&) override { return localMask_; }

private:
    double pitch() const { return rowHeight_ + spacing_; }
    void buildRows();
    void setSelected(int row);
    void markRows();
    DragOperation validate(const DraggingInfo& info);

    std::string column_;
    double rowHeight_ = 17;
    double spacing_ = 0;
    std::optional<Color> background_;
    DragOperation localMask_ = dragOperation::every;
    DragOperation otherMask_ = dragOperation::none;
    int rows_ = 0;
    bool rowsDue_ = true;
    double builtWidth_ = -1;
    std::vector<std::shared_ptr<View>> rowViews_;
    int clickedRow_ = -1;
    int selected_ = -1;
    TableSelectionHighlight highlight_ = TableSelectionHighlight::regular;
    int pressedRow_ = -1;
    Point pressedAt_;
    bool dragged_ = false;
    std::pair<int, TableDropOperation> proposed_{-1, TableDropOperation::above};
};

} // namespace platform::ui
