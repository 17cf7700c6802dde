#pragma once
// Small drawings a permission's step can carry: the menu bar, the thin strip
// a photograph of the bar takes, and a location pin over a map grid.
#include <memory>

#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"

namespace orv::QVCapabilityArt {

constexpr double width = 200;
constexpr double height = 90;

std::shared_ptr<platform::ui::View> menuBar(const platform::Color& accent, const platform::Color& ink,
                                            const platform::Color& line, bool dark);
std::shared_ptr<platform::ui::View> capture(const platform::Color& accent, const platform::Color& ink,
                                            const platform::Color& line, bool dark);
std::shared_ptr<platform::ui::View> location(const platform::Color& accent, const platform::Color& ink,
                                             const platform::Color& line, bool dark);

} // namespace orv::QVCapabilityArt
