#pragma once
// The layout cursor every settings pane is built with: a column of blocks
// from the top of a host view (hero card, gold section labels, prose, cards
// of rows with a control at the right, rows of push buttons). Blocks keep
// their distance from the top and follow the host's width. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace platform::ui {
class Box;
class Control;
class TextField;
class View;
} // namespace platform::ui

namespace orv {

// One row of a card: a title with an optional subtitle and a control at its
// right end, or a note (a paragraph across the card).
struct PaneRow {
    std::string title;
    std::optional<std::string> subtitle;
    std::shared_ptr<platform::ui::View> control;
    bool isNote = false;
    std::optional<std::string> subtitleID; // the subtitle label's identifier

    explicit PaneRow(std::string title, std::optional<std::string> subtitle = std::nullopt,
                     std::shared_ptr<platform::ui::View> control = nullptr);
    static PaneRow note(std::string prose);
};

// A push button of a button row.
struct PaneButton {
    std::string title;
    std::function<void(platform::ui::Control&)> action;
};

class PaneFlow {
public:
    struct Metrics {
        static constexpr double topMargin = 22;
        static constexpr double heroHeight = 92;
        static constexpr double heroGlyph = 40;
        static constexpr double sectionAbove = 26;
        static constexpr double sectionBelow = 9;
        static constexpr double sectionLabelH = 16;
        static constexpr double rowPlain = 44;
        static constexpr double rowWithSubtitle = 58;
        static constexpr double cardPadX = 18;
        static constexpr double notePadY = 11;
        static constexpr double afterCard = 12;
        static constexpr double buttonRow = 32;
    };

    // The host is not flipped (y grows upwards) and outlives the flow.
    explicit PaneFlow(platform::ui::View& host);

    platform::ui::View& host;
    const double margin = 28;
    double down = 0; // how far below the top the next block starts
    const double top;
    const double width;

    double contentWidth() const { return width - 2 * margin; }
    // The height the pane needs, its bottom margin included.
    double used() const { return down + margin; }

    void space(double points) { down += points; }
    void hero(const std::string& symbol, const std::string& title, const std::string& subtitle);
    // A hero with a health ring in place of the symbol, and a "Tidy my bar…"
    // button while items are pending and a tidy action is given.
    void heroHealth(const std::string& title, const std::string& line, double fraction, int pending,
                    bool unknown = false, std::function<void()> tidy = {});
    void section(const std::string& text);
    void blurb(const std::string& text, double indent = 0);
    std::shared_ptr<platform::ui::Box> card(const std::vector<PaneRow>& rows);
    // Embeds a block that `fill` lays out with absolute frames from the top of
    // a 1600 pt canvas; the block is trimmed to its lowest subview.
    std::shared_ptr<platform::ui::View> legacyBlock(const std::function<void(platform::ui::View&)>& fill);
    std::shared_ptr<platform::ui::View> custom(std::shared_ptr<platform::ui::View> view, double height,
                                               double inset = 0);
    // A row of push buttons with an optional status line, which is returned.
    std::shared_ptr<platform::ui::TextField> buttons(const std::vector<PaneButton>& buttons,
                                                     const std::optional<std::string>& status = std::nullopt);

    // The height a wrapping prose label needs at `width`.
    static double textHeight(const std::string& text, double width);
    // A card of rows `width` wide, not placed. Its content margins are none
    // (the renderer's negative control asks for the box's old 5 x 5 ones).
    static std::shared_ptr<platform::ui::Box> rowsCard(double width, const std::vector<PaneRow>& rows,
                                                       platform::Size contentMargins = {0, 0});

private:
    // Adds `view` with its top edge `down` below the top; `down` grows by its height.
    void place(const std::shared_ptr<platform::ui::View>& view, double x, double w, double h);
};

} // namespace orv
