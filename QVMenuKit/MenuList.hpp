#pragma once
// The searchable option list and the surface of every kit popup and sheet.
// The list shows options as rows (check mark on the selection, headers over
// groups), offers a search field when there are more options than its
// threshold, keeps a keyboard highlight that follows the arrow, page, Home
// and End keys and the pointer, picks on Return or click, cancels on
// Escape and, without a search field, jumps by type-ahead. It never
// presents, sizes or closes itself: its owner does, on the two callbacks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVMenuKit/MenuRules.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/MenuEntrySource.hpp"
#include "platform/ui/View.hpp"

namespace orv {

// Fill, hairline, clipping and shadows of a kit popup (or sheet) around
// one content view.
class QVPanelSurface : public platform::ui::View {
public:
    QVPanelSurface(QVResolved r, bool sheet = false);
    QVResolved r;
    bool sheet = false;
    static constexpr double popupRadius = 14;
    static constexpr double sheetRadius = 18;

    void setContent(std::shared_ptr<platform::ui::View> content, double padding);
    platform::ui::View* content() const { return content_.get(); }
    platform::Path shape() const;
    static platform::Path shapeIn(const platform::Rect& rect, bool sheet);
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    void layout() override;

private:
    std::shared_ptr<platform::ui::View> clip_, content_, outline_;
    double padding_ = 0;
};

class QVMenuListView;

// The search field: the query, with the list's own Return, arrow and
// Escape handling before typing.
class QVSearchField : public platform::ui::TextField {
public:
    explicit QVSearchField(QVMenuListView& list);
    bool keyDown(const platform::ui::Event& e) override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    bool looksFocused() const;

private:
    QVMenuListView& list_;
};

// The list over option positions; QVMenuList<Value> maps values onto it.
class QVMenuListView : public platform::ui::View, public platform::ui::MenuEntrySource {
public:
    using Option = QVMenuOption<size_t>; // value: the option's position

    struct Config {
        std::vector<Option> options;
        std::optional<size_t> selection;
        std::string label;
        bool sheet = false;
        int searchThreshold = 12;
        std::function<void(size_t)> onPick;
        std::function<void()> onCancel;
        std::optional<std::string> previewQuery;
        std::optional<size_t> previewHighlight;
    };
    explicit QVMenuListView(Config config);
    ~QVMenuListView() override;

    // ---- Derived values
    bool showsSearch() const;
    const std::string& q() const { return q_; }
    const std::vector<size_t>& visible() const { return visible_; }
    std::vector<size_t> pickable() const;

    // ---- State
    const std::string& query() const { return query_; }
    void setQuery(std::string query); // as typing would
    const std::optional<size_t>& highlighted() const { return highlighted_; }
    const std::string& typeAhead() const { return typeAhead_; }
    double typeAheadAt() const { return typeAheadAt_; }
    bool searchFocused() const;
    bool listFocused() const;

    // ---- Keyboard operations
    void move(int d);
    void activate(const std::optional<size_t>& value);
    void cancel();

    // ---- Metrics (points)
    double rowFont() const { return 15; }
    double searchFont() const { return 14; }
    double groupFont() const { return 12; }

    // One drawn line of the row area: a header, a row or "No match".
    struct Line {
        enum Kind { Header, Row, NoMatch } kind;
        size_t option = 0; // Header: the option it heads
        double top = 0, height = 0;
    };
    const std::vector<Line>& lines() const;
    // Rows as assistive technology reads them.
    struct RowAccessibility {
        std::string label, value;
        bool selected = false, header = false;
    };
    std::vector<RowAccessibility> accessibilityRows() const;
    // The scroll indicator's knob in window coordinates; none when every row shows.
    std::optional<platform::Rect> scrollKnob() const;
    // The row area's scroll offset (points from the top).
    double scrollOffset() const;
    platform::ui::View* rowArea() const;
    QVSearchField* searchField() const { return search_.get(); }
    const Config& config() const { return config_; }

    platform::Size intrinsicContentSize() const override;
    bool isFlipped() const override { return true; }
    void layout() override;
    bool keyDown(const platform::ui::Event& e) override;
    void viewDidMoveToWindow() override;

    // ---- The rows as a menu (`simmac menu`): the options shown, the selected one on
    std::vector<Row> menuRows() const override;
    bool pickMenuRow(const std::string& title) override;
    void dismissMenu() override { cancel(); }

private:
    friend class QVSearchField;
    friend class QVRowArea;
    void queryChanged();
    void setHighlighted(std::optional<size_t> h);
    void recompute();
    void rebuildLines() const;
    QVResolved resolved() const;
    bool staticRender() const;
    std::optional<size_t> drawnHighlight() const;
    double searchHeight() const;

    Config config_;
    std::vector<std::string> lowerLabels_, lowerDetails_;
    std::string query_, q_;
    std::vector<size_t> visible_;
    std::optional<size_t> highlighted_;
    std::optional<size_t> pendingReveal_;
    std::string typeAhead_;
    double typeAheadAt_ = QVMenuRules::distantPast;
    bool appeared_ = false;
    mutable bool linesValid_ = false;
    mutable std::vector<Line> lines_;
    mutable double contentHeight_ = 0;
    mutable std::optional<double> fittingWidth_;
    std::shared_ptr<QVSearchField> search_;
    std::shared_ptr<platform::ui::View> rows_;
};

template <class Value>
class QVMenuList : public QVMenuListView {
public:
    QVMenuList(std::vector<QVMenuOption<Value>> options, std::optional<Value> selection, std::string label,
               std::function<void(Value)> onPick, std::function<void()> onCancel, bool sheet = false,
               int searchThreshold = 12, std::optional<std::string> previewQuery = std::nullopt,
               std::optional<Value> previewHighlight = std::nullopt)
        : QVMenuListView(makeConfig(options, selection, std::move(label), sheet, searchThreshold,
                                    std::move(previewQuery), previewHighlight, onPick, std::move(onCancel))),
          values_(valuesOf(options)) {}

    std::optional<Value> highlightedValue() const {
        if (!highlighted()) return std::nullopt;
        return values_[*highlighted()];
    }
    std::optional<size_t> positionOf(const Value& v) const { return find(values_, v); }

private:
    static std::vector<Value> valuesOf(const std::vector<QVMenuOption<Value>>& options) {
        std::vector<Value> out;
        for (auto& o : options) out.push_back(o.value);
        return out;
    }
    static std::optional<size_t> find(const std::vector<Value>& values, const std::optional<Value>& v) {
        if (!v) return std::nullopt;
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] == *v) return i;
        return std::nullopt;
    }
    static Config makeConfig(const std::vector<QVMenuOption<Value>>& options, const std::optional<Value>& selection,
                             std::string label, bool sheet, int threshold, std::optional<std::string> previewQuery,
                             const std::optional<Value>& previewHighlight, std::function<void(Value)> onPick,
                             std::function<void()> onCancel) {
        Config c;
        auto values = std::make_shared<std::vector<Value>>(valuesOf(options));
        for (size_t i = 0; i < options.size(); ++i)
            c.options.emplace_back(options[i].label, i, options[i].detail, options[i].group, options[i].disabled);
        c.selection = find(*values, selection);
        c.label = std::move(label);
        c.sheet = sheet;
        c.searchThreshold = threshold;
        c.previewQuery = std::move(previewQuery);
        c.previewHighlight = find(*values, previewHighlight);
        c.onPick = [values, onPick = std::move(onPick)](size_t i) {
            if (onPick) onPick((*values)[i]);
        };
        c.onCancel = std::move(onCancel);
        return c;
    }
    std::vector<Value> values_;
};

} // namespace orv
