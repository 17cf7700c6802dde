#pragma once
// The accessibility display settings views read (Increase Contrast, Reduce
// Motion), and the colour scheme and contrast a view tree is drawn in. The
// settings live in memory, off by default; tests and the simulated Mac set
// them, and each change posts `note::displayOptionsDidChange` on the
// workspace centre.
#include <string>

#include "platform/graphics/Appearance.hpp"

namespace platform::ui {

enum class ColorScheme { Light, Dark };
enum class ColorSchemeContrast { Standard, Increased };

// Dark when the appearance resolves dynamic colours to their dark variant.
inline ColorScheme colorSchemeOf(const Appearance& a) { return a.isDark() ? ColorScheme::Dark : ColorScheme::Light; }
inline Appearance appearanceFor(ColorScheme s) {
    return s == ColorScheme::Dark ? Appearance::darkAqua() : Appearance::aqua();
}

namespace note {
inline const std::string displayOptionsDidChange =
    "NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification";
} // namespace note

namespace DisplayOptions {
bool shouldIncreaseContrast();
bool shouldReduceMotion();
void setIncreaseContrast(bool on);
void setReduceMotion(bool on);
inline ColorSchemeContrast contrast() {
    return shouldIncreaseContrast() ? ColorSchemeContrast::Increased : ColorSchemeContrast::Standard;
}
// Both off again (test set-up).
void resetForTests();
} // namespace DisplayOptions

} // namespace platform::ui
