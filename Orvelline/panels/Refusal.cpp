#include "Orvelline/panels/Refusal.hpp"

#include "platform/defaults/Defaults.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv::Refusal {

void signal() {
    platform::ui::feedback::performHaptic(platform::ui::HapticPattern::Generic);
    if (platform::Defaults::standard().getBool(soundKey).value_or(false)) platform::ui::feedback::beep();
}

} // namespace orv::Refusal
