#pragma once
// The toggle looks: the catalogue of chevron-like buttons for the curtain's
// toggle (stage 1) and its always-hidden marker (stage 2), the stored
// choice, and the image makers, including the drawn chevrons and curtain
// panels. Colours follow the divider colour choice. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"

namespace orv {

struct ToggleStyle {
    std::string id;
    std::string name;
    std::string detail;
    std::vector<std::string> shutSymbols; // tried in order; the first the system has is used
    std::vector<std::string> openSymbols;
    std::optional<int> drawnChevrons;     // drawn rather than taken from the system
    bool drawnCurtains = false;           // drawn as curtain panels

    static constexpr const char* key = "toggleStyle";
    // Height of every toggle image, drawn or symbol, so that a stage-2 image
    // that falls back to drawn chevrons lines up with its stage-1 symbol.
    static constexpr double imageHeight = 14;

    friend bool operator==(const ToggleStyle&, const ToggleStyle&) = default;

    static const std::vector<ToggleStyle>& all();
    static const ToggleStyle& fallback(); // "compact"
    static std::optional<ToggleStyle> style(const std::string& id);
    // The stored choice, read anew each time; unknown or absent gives the fallback.
    static ToggleStyle current();
    static void choose(const ToggleStyle& style);

    // The image at stage 1.
    std::optional<platform::Image> image(bool shut,
                                         const std::optional<SeparatorStyle::Swatch>& swatch = std::nullopt) const;
    // The image for a state and a stage (1 the toggle, 2 the always-hidden
    // marker); the stored colour when no swatch is given. None only for a
    // symbol style whose ladder the system lacks.
    std::optional<platform::Image> image(bool shut, int stage,
                                         const std::optional<SeparatorStyle::Swatch>& swatch = std::nullopt) const;
    // The stage-1 image of a symbol style (or its drawn chevrons).
    std::optional<platform::Image> legacyImage(bool shut,
                                               const std::optional<SeparatorStyle::Swatch>& swatch = std::nullopt) const;

    // A system symbol at the toggle's image height, with `description`.
    static std::optional<platform::Image> systemSymbol(const std::string& name, const std::string& description);

    // `count` chevrons, (count x 4 + 4) x 14 points.
    static platform::Image drawChevrons(int count, bool pointingLeft, const platform::Color& ink, bool isTemplate,
                                        const std::string& description);
    // `count` curtain panels, one per stage, curving the way the section opens.
    static platform::Image drawCurtains(int count, bool pointingLeft, const platform::Color& ink, bool isTemplate,
                                        const std::string& description);
    // Two facing panels: a shape that must count as two (a self-test control).
    static platform::Image pairedCurtainDecoy();
};

} // namespace orv
