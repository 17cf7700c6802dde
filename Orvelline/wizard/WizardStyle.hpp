#pragma once
// The wizard's two styles: one page per permission (stepper) or one page of
// rows that tick by themselves (checklist).
#include <optional>
#include <string>

namespace orv {

class QVWizardStyle {
public:
    enum Value { stepper, checklist };
    constexpr QVWizardStyle(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // "stepper" or "checklist", matched exactly; anything else gives none.
    static std::optional<QVWizardStyle> fromRaw(const std::string& raw);
    std::string rawValue() const;
    // The environment's "QV_PERMISSION_WIZARD_STYLE", else
    // "QVPermissionWizardStyle" of the standard defaults, else
    // `appPreference`, else checklist.
    static QVWizardStyle current();
    // The product's own choice; nothing in this product sets it.
    static std::optional<QVWizardStyle> appPreference;

private:
    Value value_;
};

} // namespace orv
