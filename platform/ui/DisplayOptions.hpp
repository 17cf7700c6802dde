#pragma once
// The accessibility display settings views read (Increase Contrast, Reduce
// Motion), and the colour scheme and contrast a view tree is drawn in. The
// settings are the simulated Mac's (off by default; `simmac display
// increase-contrast on`), the same for every process; a change there posts
// `note::displayOptionsDidChange` on the workspace centre of every process
// that listens to the window server. Tests may hold either setting for this
// process alone, which posts the same notice.
#include <string>

#include "platform/graphics/Appearance.hpp"
#include "platform/notify/SystemNotices.hpp"

namespace platform::ui {

enum class ColorScheme { Light, Dark };
enum class ColorSchemeContrast { Standard, Increased };

// Dark when the appearance resolves dynamic colours to their dark variant.
inline ColorScheme colorSchemeOf(const Appearance& a) { return a.isDark() ? ColorScheme::Dark : ColorScheme::Light; }
inline Appearance appearanceFor(ColorScheme s) {
    return s == ColorScheme::Dark ? Appearance::darkAqua() : Appearance::aqua();
}

namespace note {
inline const std::string displayOptionsDidChange = notices::displayOptionsDidChange;
} // namespace note

namespace DisplayOptions {
bool shouldIncreaseContrast();
bool shouldReduceMotion();
// Holds the setting for this process, whatever the machine says (tests).
void setIncreaseContrast(bool on);
void setReduceMotion(bool on);
inline ColorSchemeContrast contrast() {
    return shouldIncreaseContrast() ? ColorSchemeContrast::Increased : ColorSchemeContrast::Standard;
}
// Both follow the machine again (test set-up).
void resetForTests();
} // namespace DisplayOptions

} // namespace platform::ui
