#pragma once
// The kit's contrast self test and the design-review shots of the app's
// dialogs, pop-ups and menus.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/kit/MenuKitBridge.hpp"
#include "QVMenuKit/Dialog.hpp"
#include "platform/ui/View.hpp"

namespace orv::MenuKitBridge {

// ---- Self test and shots

struct SelfTestReport {
    std::string text;
    int code = 0;
};
SelfTestReport selftest();

const std::vector<std::pair<std::string, QVDialogContent>>& shotDialogs();
std::vector<std::pair<std::string, std::shared_ptr<platform::ui::View>>> shotMenus();

struct ShotOutcome {
    std::vector<std::string> written;
    // "<shot>: not written (<reason>)" per failed file.
    std::vector<std::string> failures;
};
ShotOutcome writeShots(const std::string& folder);
// The command-line action: paths on standard output, FAIL lines on
// standard error; 0 only when every shot was written.
int runShots(const std::string& folder);

} // namespace orv::MenuKitBridge
