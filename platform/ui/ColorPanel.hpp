#pragma once
// The shared colour panel: one window per application showing the colour
// being chosen. A person (here: a test or simmac) picks a colour; the panel
// then sends its action, at once when continuous.
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Color.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

class ColorPanel {
public:
    static ColorPanel& shared();

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const Color& color() const { return color_; }
    // Sets the colour shown; sends no action.
    void setColor(Color c);
    bool showsAlpha = true;
    bool isContinuous = false;
    // What a picked colour runs: the panel's target and action.
    std::function<void(ColorPanel&)> action;

    // Shows the panel in front, key.
    void makeKeyAndOrderFront();
    bool isVisible() const;
    void close();
    // A person picks a colour (opaque unless alpha is shown): the panel shows
    // it and sends its action.
    void pick(const Color& c);

    // The panel's window, made on first use.
    std::shared_ptr<Window> window();

private:
    ColorPanel() = default;
    std::string title_ = "Colors";
    Color color_ = Color::whiteColor();
    std::shared_ptr<Window> window_;
};

} // namespace platform::ui
