#include "tools/simmac/ResetCommand.hpp"

#include <cstdio>

#include "platform/fs/Fs.hpp"
#include "platform/net/FeedbackService.hpp"
#include "platform/net/SimInternet.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac {
namespace {

namespace fs = platform::fs;

// Every state file of the simulated Mac that a reset starts afresh. The
// window server's (with the apps' preferences) and machine.json (whose
// platform UUID stays) are reset in their own way below.
constexpr const char* kResetStateFiles[] = {
    "privacy.json", "usernotify.json", "power.json", "network.json", "model.json",
    "calendars.json", "bluetooth.json", "keychain/items.json",
    "browser.json",
    "metadata.json",
};

} // namespace

int resetCommand(std::vector<std::string>& a) {
    if (!a.empty()) {
        std::fputs("usage: simmac reset\n", stderr);
        return 2;
    }
    std::vector<std::string> problems;
    if (auto o = platform::ws::WindowServer::shared().reset(); !o) problems.push_back(o.error);
    for (const char* name : kResetStateFiles)
        if (!platform::simstate::discardStateFile(name)) problems.push_back(std::string(name) + " could not be removed");
    if (!platform::simstate::resetMachineFacts()) problems.push_back(platform::simstate::machineFileProblem());
    // The web as embedded: scripted answers and added hosts go.
    std::string error;
    const std::string web = platform::net::siminternet::webFolder();
    if (!fs::removeTree(web)) problems.push_back("could not remove " + web);
    else if (!platform::net::siminternet::seedWeb(true, &error)) problems.push_back(error);
    if (!platform::net::feedbackservice::clear(&error)) problems.push_back(error);
    // The hosts the simulated Mac plays in code start afresh.
    if (const std::string services = fs::join(fs::simmacRoot(), "services"); !fs::removeTree(services))
        problems.push_back("could not remove " + services);
    for (const auto& p : problems) std::fprintf(stderr, "simmac: %s\n", p.c_str());
    return problems.empty() ? 0 : 1;
}

} // namespace simmac
