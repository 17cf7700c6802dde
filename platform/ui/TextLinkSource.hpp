#pragma once
// A view whose text holds links. While its window is up each link is
// published with the window's controls as a control of its own (kind
// "link", named by its text) at the frame its run is drawn in, so a screen
// reader and `simmac press --role link` find it; a click there follows it.
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace platform::ui {

class TextLinkSource {
public:
    struct Link {
        std::string title; // the run's text
        std::string url;
        Rect frame; // in the view's own coordinates; the first line's part when it wraps
    };
    virtual ~TextLinkSource() = default;
    virtual std::vector<Link> textLinks() const = 0;
};

} // namespace platform::ui
