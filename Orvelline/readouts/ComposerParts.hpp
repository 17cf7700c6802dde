#pragma once
// What the battery composer sheet and the readout composer share: their
// panel, how it opens and closes, the heading, blurb and buttons, and the
// Add menu of a row. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace platform::ui {
class Button;
class View;
class Window;
} // namespace platform::ui

namespace orv {

class EscapablePanel;

namespace ComposerParts {

inline constexpr double width = 560;
inline constexpr const char* blurbText =
    "Add, remove and reorder what shows. The strip on the right is what your menu bar will read.";

// A titled, closable panel that stays made when closed; Escape runs `cancel`.
std::shared_ptr<EscapablePanel> makePanel(double height, std::function<void()> cancel);
// A sheet of `over` when it is a visible window; else centred, key and in
// front, with the app brought forward.
void present(const std::shared_ptr<EscapablePanel>& panel, platform::ui::Window* over);
// Ends the sheet on its parent, or orders the panel out.
void close(const std::shared_ptr<EscapablePanel>& panel);

// The heading (serif 17 pt) and the blurb, at their y from the content's bottom.
void addHeading(platform::ui::View& content, const std::string& heading, double headingY, double blurbY);
// "Done" (Return) at x 450 and "Back to the default design" at x 18, both at
// `y`; the Done button is returned.
std::shared_ptr<platform::ui::Button> addButtons(platform::ui::View& content, double y, std::function<void()> done,
                                                 std::function<void()> reset);

struct AddChoice {
    std::string id;
    std::string title;
    std::string explanation;
    std::function<void()> choose;
};
// The "Add…" pull-down: "title: explanation" for every choice, in order.
std::shared_ptr<platform::ui::View> addMenu(std::vector<AddChoice> choices, const platform::Rect& frame);

} // namespace ComposerParts

} // namespace orv
