#pragma once
// Orvelline's configuration of the permission wizard: its three permissions
// (Accessibility required, Screen Recording and Location optional), the
// location step that shuts itself once the system's answer is a refusal,
// and the entry the app and every command-line mode call.
#include <vector>

#include "Orvelline/wizard/OrvellineWizardBrand.hpp"
#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"

namespace orv::OrvellinePermissionWizard {

// Built once, on first use.
const std::vector<QVPermission>& permissions();

// The app passes true once at launch; every command-line mode false, so it
// writes nothing.
void configure(bool writeState);

// A refused, switched-off or (when a window that showed the step closes)
// unanswered Location becomes a skip and one "wizard.location" event.
void settleLocation(bool closing);
bool locationAnswered(CurrentLocation::Access access, bool closing);
// "notAsked", "allowed", "denied", "systemOff".
const char* accessName(CurrentLocation::Access access);

// A permission-check run starts the photographs' validation and waits for
// its verdict, at most `seconds`, so a fresh copy can confirm a new grant.
void awaitScreenValidation(double seconds);

} // namespace orv::OrvellinePermissionWizard
