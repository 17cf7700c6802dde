#pragma once
// Orvelline's own look for the permission wizard.
#include "Orvelline/permissions/WizardBrand.hpp"

namespace orv::OrvellinePermissionWizard {

// Made once, on first use.
const QVWizardBrand& brand();

} // namespace orv::OrvellinePermissionWizard
