#pragma once
// The Combined pane's pieces: where its chips go, row by row with a
// separator after every chip but the last, and the combined item's bar line
// drawn at menu-bar height by the item's own code. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/View.hpp"

namespace orv {

namespace CombinedChipLayout {

struct Placement {
    platform::Rect chip;
    // Drawn after the chip, on its row; none for the last chip.
    std::optional<platform::Rect> separator;
};

// A row's bottom at `top`, later rows lower; a chip that does not fit with
// its separator starts a new row, unless it already starts one.
std::vector<Placement> lay(const std::vector<double>& widths, double leftInset, double rightEdge, double top,
                           double rowHeight = 22, double rowGap = 8, double gap = 4, double sepWidth = 12);

} // namespace CombinedChipLayout

class CombinedBarPreview : public platform::ui::View {
public:
    static constexpr double barHeight = 22;
    // The text's room from the strip's ends, so its last piece ("76%") stands clear of the edge.
    static constexpr double textInset = 16;
    static constexpr double totalHeight = 52;
    // Posted after every style or section change the pane makes.
    static inline const std::string changed = "orvelline.combinedChanged";
    static constexpr double refreshInterval = 30;
    static constexpr const char* noReadingCaption = "The temperature appears here once the first reading lands.";

    explicit CombinedBarPreview(platform::Rect frame = {});
    ~CombinedBarPreview() override;

    platform::AttributedString text;
    std::optional<std::string> caption;
    std::optional<uint64_t> timer;

    // The bar line from the stored style and sections and the last reading.
    void refresh();
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    void viewDidMoveToWindow() override;

private:
    platform::ObserverToken observer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orv
