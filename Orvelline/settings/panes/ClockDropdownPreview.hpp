#pragma once
// A live copy of the clock's dropdown for the Clock pane: the bar text in a
// strip, then today's date, the world clocks, the month and the settings
// line, read afresh from the settings at every build and rebuilt every
// second. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.hpp"

namespace orv {

class ClockDropdownPreview : public platform::ui::View {
public:
    static constexpr double width = 300;
    static constexpr double stripHeight = 30;
    // At most this many world clocks are listed.
    static constexpr size_t maxClocks = 8;

    // Builds once and starts ticking; the origin stays, the size is the build's.
    static std::shared_ptr<ClockDropdownPreview> make(platform::Rect frame);
    explicit ClockDropdownPreview(platform::Rect frame);
    ~ClockDropdownPreview() override;

    // The settings it reads; a stored value of the wrong type counts as missing.
    static bool showsCalendar();
    static bool showsWeekNumbers();
    static int firstWeekday();
    static bool showsWorldClocks();

    // Rebuilds every subview from the current settings and sizes the view.
    void build();
    void refresh() { build(); }
    void sizeToContent() { build(); }
    // The tick: builds only when what it would show changed, so a clock
    // without seconds redraws the window once a minute, not every second.
    void tickOnce();
    // What a build would show now, as one text.
    static std::string shownNow();

    // The repeating rebuild, while the preview lives.
    std::optional<uint64_t> tick;

private:
    void startTicking();
    std::string shown_;
};

} // namespace orv
