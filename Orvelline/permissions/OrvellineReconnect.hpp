#pragma once
// Orvelline's configuration of the reconnect wizard: its name and slug, the
// accent of its permission wizard, one row per declared permission (in the
// group "Permissions"), every page event in the event log under
// "reconnect", and the windowshot with fixed rows.
#include <vector>

#include "Orvelline/permissions/ReconnectRules.hpp"
#include "platform/graphics/Color.hpp"

namespace orv::OrvellineReconnect {

const QVReconnectProduct& product();
platform::Color accent(bool dark);
// The rows the running app shows: the permissions. The account row joins
// them once the account sign-in is wired here.
std::vector<QVReconnectItem> items();
// The windowshot's five rows, with fixed statuses.
std::vector<QVReconnectItem> fixtureItems();
// Once at launch, after the permission wizard's configuration.
void configure();
bool presentIfMoved(bool userInitiated);
// "--reconnect-windowshot <folder>": the exit code.
int windowshot(const std::string& outDir);

} // namespace orv::OrvellineReconnect
