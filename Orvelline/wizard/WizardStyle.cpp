#include "Orvelline/wizard/WizardStyle.hpp"

#include <cstdlib>

#include "platform/defaults/Defaults.hpp"

namespace orv {

std::optional<QVWizardStyle> QVWizardStyle::appPreference;

std::optional<QVWizardStyle> QVWizardStyle::fromRaw(const std::string& raw) {
    if (raw == "stepper") return QVWizardStyle(stepper);
    if (raw == "checklist") return QVWizardStyle(checklist);
    return std::nullopt;
}

std::string QVWizardStyle::rawValue() const { return value_ == stepper ? "stepper" : "checklist"; }

QVWizardStyle QVWizardStyle::current() {
    if (const char* env = std::getenv("QV_PERMISSION_WIZARD_STYLE"))
        if (auto s = fromRaw(env)) return *s;
    if (auto stored = platform::Defaults::standard().getString("QVPermissionWizardStyle"))
        if (auto s = fromRaw(*stored)) return *s;
    if (appPreference) return *appPreference;
    return QVWizardStyle(checklist);
}

} // namespace orv
