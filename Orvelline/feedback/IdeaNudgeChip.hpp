#pragma once
// The idea chip, "Got an idea? It pays.": laid over the bottom edge of a host
// view, it slides in 8 s after the host joins a window when the idea nudge's
// schedule allows it, stays 25 s, and opens the composer on the idea intent
// as a sheet of the host's window. No view of the app applies it. Main
// thread only.
#include <memory>
#include <optional>

#include "Orvelline/feedback/FeedbackEntryPoints.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class IdeaNudgeModifier : public std::enable_shared_from_this<IdeaNudgeModifier> {
public:
    static constexpr double waitSeconds = 8;
    static constexpr double showSeconds = 25;
    static constexpr double bottomPadding = 18;
    static constexpr const char* title = "Got an idea? It pays.";

    explicit IdeaNudgeModifier(std::weak_ptr<platform::ui::View> host);
    ~IdeaNudgeModifier();

    // The host joined a window: notes a session and, 8 s later, shows the chip
    // when the schedule allows it (the show is recorded then).
    void hostAppeared();
    // The host left its window: a wait still under way ends the run without
    // recording a show; a chip on screen hides at once.
    void hostDisappeared();

    bool visible() const { return visible_; }
    bool openSheet() const { return sheet_.isUp(); }
    // The chip's buttons: "Share an idea" and the close button "Not now".
    void shareIdea();
    void notNow();

    // The chip's view (hidden while not visible) and the composer's sheet.
    std::shared_ptr<platform::ui::View> chip() const { return chip_; }
    const FeedbackComposerSheet& sheet() const { return sheet_; }

private:
    friend std::shared_ptr<IdeaNudgeModifier> feedbackIdeaNudge(const std::shared_ptr<platform::ui::View>& host);
    void attach();
    void cancelTimer();
    void setVisible(bool on);
    void layoutChip();

    std::weak_ptr<platform::ui::View> host_;
    std::shared_ptr<platform::ui::View> chip_;
    bool visible_ = false;
    std::optional<platform::TimerId> timer_;
    FeedbackComposerSheet sheet_;
};

// Applies the chip to a host view; the host keeps what it gets. A host that
// already shows in a window counts as having just come on screen.
std::shared_ptr<IdeaNudgeModifier> feedbackIdeaNudge(const std::shared_ptr<platform::ui::View>& host);

} // namespace orv
