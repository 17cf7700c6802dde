#pragma once
// The editor of what the battery item prints: the stored design as rows of
// element chips (one row for a shared design, or one per power state), each
// with an Add menu. Every edit is stored at once and the battery item
// redraws; there is no save or cancel step, and Done or Escape only close
// the sheet. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/battery/ItemComposition.hpp"

namespace platform::ui {
class Control;
class MenuItem;
class View;
class Window;
} // namespace platform::ui

namespace orv {

class EscapablePanel;

class ComposerSheet {
public:
    static constexpr double rowHeight = 92;
    static constexpr const char* emptyText = "Nothing yet. Add something and it appears in the bar.";

    // The app's one sheet, made on first use and kept for the process.
    static ComposerSheet& shared();
    ComposerSheet();
    ~ComposerSheet();
    ComposerSheet(const ComposerSheet&) = delete;
    ComposerSheet& operator=(const ComposerSheet&) = delete;

    // Shows the stored design: as a sheet of `over` when it is a visible
    // window, else as a centred panel with the app brought forward.
    // `onChange` runs after every stored edit.
    void show(platform::ui::Window* over, std::function<void()> onChange);
    void makeWindow();
    // The panel's content for the current design; nothing without a panel.
    void rebuild();
    // Stores the design, redraws the battery item, counts the change, tells
    // `onChange`, rebuilds and gives the focus back to the pending chip.
    void commit();
    // Ends the sheet or orders the panel out; nothing is stored or reverted.
    void done();
    // Swaps two elements of the state's list; indices outside it change nothing.
    void move(PowerState state, int from, int to);
    // The item's represented object is a string map naming a "state" and an
    // "element"; anything else changes nothing.
    void addElement(const platform::ui::MenuItem& item);
    void togglePerState(platform::ui::Control& sender);
    void resetToDefault();
    // Loads the stored design and builds the panel without showing it; the
    // view that would hold the keyboard when it opens.
    platform::ui::View* initialResponderForSelfTest();

    const std::shared_ptr<EscapablePanel>& window() const { return window_; }
    const ItemComposition& composition() const { return composition_; }
    const std::shared_ptr<platform::ui::View>& body() const { return body_; }
    // "draining#0": the state's raw value and the index in its list.
    static std::string focusKey(PowerState state, int index);

private:
    std::shared_ptr<platform::ui::View> stateRow(PowerState state, double width, double y, double height);
    void removeElement(PowerState state, int index);

    std::shared_ptr<EscapablePanel> window_;
    ItemComposition composition_;
    std::function<void()> onChange_;
    std::shared_ptr<platform::ui::View> body_;
    std::shared_ptr<platform::ui::View> retired_;
    std::optional<std::string> pendingFocus_;
};

} // namespace orv
