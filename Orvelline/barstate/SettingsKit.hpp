#pragma once
// What the boards and other libraries below the settings window use of its
// pane kit: the one view-to-bitmap capture, the blank-picture colour count,
// the width a board gets inside a Settings pane, and the pane probes that a
// render freezes. The shell fills the hooks at start (`wireServices`); each
// helper below takes the quiet answer when its hook is empty: no picture,
// no colours, the closed window's width, a live read. Main thread only.
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/graphics/Bitmap.hpp"

namespace platform::ui {
class View;
}

namespace orv::SettingsKit {

// The horizontal padding inside Settings cards, which boards match.
inline constexpr double cardPadX = 18;

struct BoardWidth {
    double width = 0;
    std::string source; // printed beside the width
};

// A board's width while no Settings window is open (the default pane, 783 pt,
// less its two 28 pt margins).
inline BoardWidth closedWindowBoardWidth() { return {783.0 - 56.0, "the default Settings size"}; }

struct Hooks {
    std::function<std::optional<platform::Bitmap>(platform::ui::View&, bool overlays)> capture;
    std::function<int(const platform::Bitmap&)> distinctColors;
    std::function<BoardWidth()> boardWidth;
    // A probe answer boxed, of the requested type; the probe boxes its own.
    std::function<std::any(const std::string& name, const std::type_info& type,
                           const std::function<std::any()>& probe)>
        paneValue;
};
inline Hooks hooks;

inline std::optional<platform::Bitmap> capture(platform::ui::View& view, bool overlays) {
    return hooks.capture ? hooks.capture(view, overlays) : std::nullopt;
}

inline int distinctColors(const platform::Bitmap& bitmap) {
    return hooks.distinctColors ? hooks.distinctColors(bitmap) : 0;
}

inline BoardWidth boardWidth() { return hooks.boardWidth ? hooks.boardWidth() : closedWindowBoardWidth(); }

// The probe's answer, or while pane renders are frozen the first answer
// cached under `name`.
template <class Probe>
auto paneValue(const std::string& name, Probe&& probe) -> std::decay_t<std::invoke_result_t<Probe&>> {
    using T = std::decay_t<std::invoke_result_t<Probe&>>;
    if (!hooks.paneValue) return probe();
    std::any boxed = hooks.paneValue(name, typeid(T), [&probe]() -> std::any { return std::any(probe()); });
    if (T* v = std::any_cast<T>(&boxed)) return std::move(*v);
    return probe(); // a hook that answers another type is not trusted
}

} // namespace orv::SettingsKit
