#pragma once
// The board controller's tile-drag curtain hold: while a tile is dragged on
// a board the hidden items stand on the bar, so the drop can be carried out
// as a real move; the curtain goes back to its earlier state when the drag
// ends. Every board shares this one state, and the photograph refresh reads
// `isDragging` before it opens the curtain itself. Main thread only.
#include <optional>

namespace orv {

class BucketController {
public:
    // Made on first use, on the main thread.
    static BucketController& shared();

    // Saves the curtain's state and opens it; nothing while a drag is recorded.
    void dragBegan();
    // Puts the saved state back when it differs; nothing without a drag.
    void dragEnded();
    bool isDragging() const { return collapsedBeforeDrag_.has_value(); }
    std::optional<bool> collapsedBeforeDrag() const { return collapsedBeforeDrag_; }

    // Lets the photograph refresh see the drag flag (its curtain pass waits
    // while a tile is dragged); the shell calls it at launch.
    static void sharePhotographsHook();

    // Tests: forget a recorded drag.
    void resetForTests() { collapsedBeforeDrag_.reset(); }

private:
    BucketController() = default;
    std::optional<bool> collapsedBeforeDrag_;
};

} // namespace orv
