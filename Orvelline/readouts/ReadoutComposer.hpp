#pragma once
// The editor of a weather or metrics design, element by element: a live
// preview strip, one chip per element in bar order, an Add menu of every
// element the module offers, a way back to the default design and Done.
// Every edit is stored at once and the live item follows; there is no
// cancel. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/items/ReadoutModule.hpp"

namespace platform::ui {
class MenuItem;
class View;
class Window;
} // namespace platform::ui

namespace orv {

class EscapablePanel;

class ReadoutComposer {
public:
    static constexpr double width = 560;
    static constexpr double height = 250;

    // The app's one composer, made on first use and kept for the process.
    static ReadoutComposer& shared();
    ReadoutComposer() = default;
    ~ReadoutComposer();
    ReadoutComposer(const ReadoutComposer&) = delete;
    ReadoutComposer& operator=(const ReadoutComposer&) = delete;

    // Opens on the module's stored design: a sheet of `over` when it is a
    // visible window, else a centred panel with the app brought forward.
    void show(const ReadoutModule& module, platform::ui::Window* over, std::function<void()> onChange);
    // Builds without showing, from the store (read only); the view that
    // would hold the keyboard when it opens.
    platform::ui::View* initialResponderForSelfTest(const ReadoutModule& module);
    void done();
    void resetToDefault();
    // The item's represented object is the element id; anything else changes nothing.
    void addElement(const platform::ui::MenuItem& item);
    void rebuild();
    void commit();

    const std::shared_ptr<EscapablePanel>& window() const { return window_; }
    const std::optional<ReadoutModule>& module() const { return module_; }
    const ElementIDs& ids() const { return ids_; }

private:
    void makeWindow();
    void moveElement(int from, int to);
    void removeElement(int index);

    std::shared_ptr<EscapablePanel> window_;
    std::optional<ReadoutModule> module_;
    ElementIDs ids_;
    std::function<void()> onChange_;
    std::optional<std::string> pendingFocus_;
    std::shared_ptr<platform::ui::View> body_;
    std::shared_ptr<platform::ui::View> retired_;
};

} // namespace orv
