#pragma once
// Action menus: sections of titled actions, the list that draws and
// navigates them (never running an action itself), the drill-down that walks
// submenus one level at a time, and the menu button that opens the list in
// a popup and runs the chosen action only after the popup closed as
// dismissed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVMenuKit/PopupPresenter.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/MenuEntrySource.hpp"
#include "platform/ui/View.hpp"

namespace orv {

// Defined before the action, whose default submenu needs it complete; its
// constructor is out of line for the same reason the other way round.
struct QVMenuAction;
struct QVMenuSection {
    std::optional<std::string> title;
    std::vector<QVMenuAction> actions;
    explicit QVMenuSection(std::vector<QVMenuAction> actions, std::optional<std::string> title = std::nullopt);
    // The title, else the actions' ids joined with "|".
    std::string id() const;
};

struct QVMenuAction {
    std::string id;
    std::string title;
    std::optional<std::string> systemImage;
    bool destructive = false;
    bool disabled = false;
    std::optional<std::string> shortcut;
    std::optional<std::vector<QVMenuSection>> submenu;
    std::function<void()> action;

    // Without an id the title is the id.
    explicit QVMenuAction(std::string title, std::optional<std::string> id = std::nullopt,
                          std::optional<std::string> systemImage = std::nullopt, bool destructive = false,
                          bool disabled = false, std::optional<std::string> shortcut = std::nullopt,
                          std::optional<std::vector<QVMenuSection>> submenu = std::nullopt,
                          std::function<void()> action = [] {});
};

// The enabled actions of every section in order, submenus not entered.
std::vector<QVMenuAction> qvRunnable(const std::vector<QVMenuSection>& sections);

// Keeps a chosen action until its popup has closed.
class QVRunAfterClose {
public:
    QVRunAfterClose() = default;
    std::function<void()> action;
    // Takes the action out, empties the slot, then calls it.
    void run();
};

// The rows of an action menu.
class QVActionList : public platform::ui::View, public platform::ui::MenuEntrySource {
public:
    QVActionList(std::vector<QVMenuSection> sections, bool sheet, std::function<void(const QVMenuAction&)> onRun,
                 std::function<void()> onCancel, std::optional<std::string> previewHighlight = std::nullopt);
    ~QVActionList() override;

    const std::vector<QVMenuSection> sections;
    const bool sheet;
    std::function<void(const QVMenuAction&)> onRun;
    std::function<void()> onCancel;
    const std::optional<std::string> previewHighlight;

    const std::optional<std::string>& highlighted() const { return highlighted_; }
    void setHighlighted(std::optional<std::string> id);
    std::vector<QVMenuAction> runnable() const { return qvRunnable(sections); }
    void move(int step);
    void home();
    void end();
    // Return: runs the first runnable action with the lit id.
    void activate();
    double rowFont() const { return 15; }

    // One drawn line: a separator, a header or a row.
    struct Line {
        enum Kind { Separator, Header, Row } kind;
        size_t section = 0, action = 0;
        double top = 0, height = 0;
    };
    std::vector<Line> lines(double width) const;
    // The list's height when laid out `width` wide (long titles wrap).
    double heightFor(double width) const;
    double titleRoom(const QVMenuSection& section, const QVMenuAction& a, double width) const;
    const QVMenuAction& actionAt(const Line& l) const { return sections[l.section].actions[l.action]; }
    bool isLit(const QVMenuAction& a) const;
    // Rows as assistive technology reads them: the title, and the hint
    // "Destructive" for a destructive action.
    struct RowAccessibility {
        std::string label, hint;
        bool enabled = true;
    };
    std::vector<RowAccessibility> accessibilityRows() const;
    // The row line at a point of the list (flipped coordinates); none over
    // a scroll arrow.
    std::optional<Line> rowAt(platform::Point p) const;

    // ---- Scrolling, when the rows are taller than the list's frame (a
    // menu longer than the room on screen): the wheel, the arrow keys and
    // the scroll arrows at either end move the rows.
    static constexpr double arrowHeight = 18;
    double scrollOffset() const { return offset_; }
    double maxScrollOffset() const;
    void scrollTo(double offset);
    // The arrows show where more rows lie.
    bool showsArrowAbove() const { return offset_ > 0.5; }
    bool showsArrowBelow() const { return offset_ < maxScrollOffset() - 0.5; }
    // Scrolls the action with `id` fully into view.
    void scrollToReveal(const std::string& id);
    bool scrollWheel(const platform::ui::Event& e) override;
    void mouseExited(const platform::ui::Event& e) override;

    bool isFlipped() const override { return true; }
    platform::Size intrinsicContentSize() const override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const platform::ui::Event& e) override;
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;
    void mouseMoved(const platform::ui::Event& e) override;
    void mouseEntered(const platform::ui::Event& e) override { mouseMoved(e); }
    void viewDidMoveToWindow() override;
    void frameDidChange(const platform::Rect& old) override;
    std::string accessibilityRole() const override { return "AXMenu"; }
    // ---- The rows as a menu (`simmac menu`): a separator between sections
    std::vector<Row> menuRows() const override;
    bool pickMenuRow(const std::string& title) override;
    void dismissMenu() override;

private:
    QVResolved resolved() const;
    void rebuildTracking();
    void moveHighlight(int step);
    // -1 over the arrow above, 1 over the arrow below, 0 elsewhere.
    int arrowAt(platform::Point p) const;
    // While the pointer rests on an arrow the rows keep moving.
    void hoverArrow(int direction);
    std::optional<std::string> highlighted_;
    std::optional<std::string> pressed_;
    bool focusTaken_ = false;
    double offset_ = 0;
    int hoverArrow_ = 0;
    uint64_t arrowTimer_ = 0;
};

// Nested submenus one level at a time, with a Back row above each level.
class QVActionDrill : public platform::ui::View {
public:
    QVActionDrill(std::vector<QVMenuSection> root, std::function<void(const QVMenuAction&)> onRun,
                  std::function<void()> onCancel);
    const std::vector<QVMenuSection> root;
    std::function<void(const QVMenuAction&)> onRun;
    std::function<void()> onCancel;

    const std::vector<QVMenuAction>& stack() const { return stack_; }
    QVActionList* list() const { return list_.get(); }
    // The Back row (a button "Back from …"); none at the root level.
    platform::ui::View* backRow() const { return stack_.empty() ? nullptr : backRow_.get(); }
    void back();
    // The current level's identity: the last opened action's id, or "root".
    std::string levelID() const { return stack_.empty() ? "root" : stack_.back().id; }
    static constexpr double backHeight = 50;

    bool isFlipped() const override { return true; }
    platform::Size intrinsicContentSize() const override;
    void layout() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    bool mouseUp(const platform::ui::Event& e) override;
    bool mouseDown(const platform::ui::Event& e) override { return true; }

private:
    void rebuild();
    void chosen(const QVMenuAction& a);
    std::vector<QVMenuAction> stack_;
    std::shared_ptr<QVActionList> list_;
    std::shared_ptr<platform::ui::View> backRow_; // the Back row's button element
};

// A button around any label that opens the action list in a popup.
class QVActionMenu : public platform::ui::Control {
public:
    QVActionMenu(std::string accessibilityLabel, std::vector<QVMenuSection> sections,
                 std::shared_ptr<platform::ui::View> label);
    ~QVActionMenu() override;
    std::vector<QVMenuSection> sections;
    static constexpr double popupMinWidth = 220;
    static constexpr double swallowWindow = 0.5;

    bool isOpen() const { return open_; }
    void setOpen(bool on);
    uint64_t popupToken() const { return popup_; }
    bool swallowsTap() const { return swallowTap_; }
    bool hasPending() const { return bool(pending_->action); }
    // The slot a chosen action waits in until the popup has closed.
    QVRunAfterClose& pendingAction() { return *pending_; }
    const std::shared_ptr<QVAnchor>& anchor() const { return anchor_; }
    const std::shared_ptr<platform::ui::View>& label() const { return label_; }
    const std::string& accessibilityHint() const { return hint_; }
    // The press of the button.
    void press();
    // The popup's close handler.
    void closed(QVPopupClose reason);

    std::string accessibilityRole() const override { return "AXMenuButton"; }
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;
    void layout() override;
    platform::Size intrinsicContentSize() const override;
    // Out of its window (its pane rebuilt): its popup closes with it.
    void viewDidMoveToWindow() override;

private:
    bool open_ = false;
    uint64_t popup_ = 0;
    bool swallowTap_ = false;
    uint64_t swallowTimer_ = 0;
    bool pressed_ = false;
    std::shared_ptr<QVRunAfterClose> pending_ = std::make_shared<QVRunAfterClose>();
    std::shared_ptr<QVAnchor> anchor_ = std::make_shared<QVAnchor>();
    std::shared_ptr<QVAnchorReader> reader_;
    std::shared_ptr<platform::ui::View> label_;
    std::string hint_ = "Shows actions";
};

} // namespace orv
