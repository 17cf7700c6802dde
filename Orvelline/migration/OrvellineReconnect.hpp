#pragma once
// Orvelline's configuration of the reconnect wizard: its name and slug, the
// accent of its permission wizard, one row per declared permission (in the
// group "Permissions"), every page event in the event log under
// "reconnect", and the windowshot with fixed rows.
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/migration/ReconnectRules.hpp"
#include "platform/graphics/Color.hpp"

namespace platform::ui {
class Window;
}

namespace orv::OrvellineReconnect {

const QVReconnectProduct& product();
platform::Color accent(bool dark);
// What the account row reads and starts; the app fills it (this library does
// not reach the account kit). Empty: the account row is left out.
struct AccountHooks {
    std::function<bool()> signedIn;
    std::function<std::string()> email;
    std::function<void(platform::ui::Window* from)> signIn;
};
AccountHooks& accountHooks();
// The account row: signed in or not, and the sign-in on the wizard's window.
QVReconnectItem account();
// The rows the running app shows: the permissions, then the account row.
std::vector<QVReconnectItem> items();
// The windowshot's five rows, with fixed statuses.
std::vector<QVReconnectItem> fixtureItems();
// Once at launch, after the permission wizard's configuration.
void configure();
bool presentIfMoved(bool userInitiated);
// "--reconnect-windowshot <folder>": the exit code.
int windowshot(const std::string& outDir);

} // namespace orv::OrvellineReconnect
