// The updater's dialogs through the kit (the kit sits below the updater).
#include "Orvelline/updater/Dialogs.hpp"

#include "Orvelline/kit/MenuKitDialogs.hpp"
#include "Orvelline/updater/QVUpdate.hpp"

namespace orv::MenuKitBridge {

void installUpdaterDialogs() {
    QVUpdate::presentNotice = [](const std::string& title, const std::string& body) { notice(title, body); };
    QVUpdate::presentConfirm = [](const std::string& title, const std::string& body, const std::string& verb,
                                  const std::string& cancel) { return confirm(title, body, verb, cancel, false, false); };
}

} // namespace orv::MenuKitBridge
