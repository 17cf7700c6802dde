#pragma once
// Private to platform/graphics: the state behind a Context.
#include <functional>
#include <optional>
#include <vector>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/internal/CairoBridge.hpp"

namespace platform {

struct Context::Impl {
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
        CompositeOp op = CompositeOp::SourceOver;
        std::optional<Shadow> shadow;
        Interpolation interpolation = Interpolation::Default;
        Appearance appearance = Appearance::aqua();
    };
    struct Layer {
        double alpha;
        std::optional<Shadow> shadow;
        std::optional<Rect> bounds; // user space when the layer began
    };

    Bitmap target;
    cairo_t* cr = nullptr;
    double scale = 1;
    std::vector<State> states;
    std::vector<Layer> layers;

    explicit Impl(const Bitmap& t) : target(t) {}
    State& st() { return states.back(); }
    const State& st() const { return states.back(); }

    // Runs `paint` (which draws with the current operator) with the shadow
    // of the state, when one is set, drawn under it. `bounds` (user space),
    // when known, holds everything `paint` draws and keeps the work small.
    void withEffects(const std::function<void()>& paint, std::optional<Rect> bounds = std::nullopt);
    // The same, with what `paint` draws already in `drawn` (a group that holds
    // nothing outside `bounds`), which is then cast and painted as it is.
    void withEffects(const std::function<void()>& paint, cairo_pattern_t* drawn, std::optional<Rect> bounds);
    // Fills `path` with the fill colour over its shadow when a shadow is set
    // and the shadow can be told by the fill alone (source-over, a clip of
    // whole pixels); false, with nothing drawn, otherwise.
    bool shadowedFill(const Path& path, cairo_fill_rule_t rule);
    // Fills the current path with the source, keeping operators that Cairo
    // treats as unbounded inside the shape, as the platform does.
    void fillCurrentPath(cairo_fill_rule_t rule);
    cairo_filter_t filter() const;
};

} // namespace platform
