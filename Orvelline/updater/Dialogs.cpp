// The updater's dialogs through the kit (the kit sits below the updater).
#include "Orvelline/updater/Dialogs.hpp"

#include "Orvelline/kit/MenuKitDialogs.hpp"
#include "Orvelline/updater/QVUpdate.hpp"

namespace orv::QVUpdate {

void installKitDialogs() {
    presentNotice = [](const std::string& title, const std::string& body) { MenuKitBridge::notice(title, body); };
    presentConfirm = [](const std::string& title, const std::string& body, const std::string& verb,
                        const std::string& cancel) {
        return MenuKitBridge::confirm(title, body, verb, cancel, false, false);
    };
}

} // namespace orv::QVUpdate
