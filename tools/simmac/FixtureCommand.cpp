#include "tools/simmac/FixtureCommand.hpp"

#include <cstdio>

#include "platform/accessibility/FixtureFields.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "platform/windowserver/ServerCore.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac {
namespace {

constexpr size_t kMaxTitle = 1024;

int fixtureFail(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

} // namespace

int fieldCommand(std::vector<std::string>& a) {
    if (a.size() != 3 || a[1] != "placeholder" || a[0].empty()) {
        std::fprintf(stderr, "usage: simmac field <bundle id> placeholder <text>|none\n");
        return 2;
    }
    if (!platform::ws::WindowServer::shared().installedApp(a[0])) return fixtureFail("no installed app is called " + a[0]);
    const bool none = a[2] == "none";
    if (!platform::ax::setFixturePlaceholder(a[0], none ? std::nullopt : std::optional(a[2])))
        return fixtureFail("the field could not be kept");
    if (none) std::printf("%s: no focused field\n", a[0].c_str());
    else std::printf("%s: focused field, placeholder \"%s\"\n", a[0].c_str(), a[2].c_str());
    return 0;
}

// A simulated app's window only: a program's own windows carry the titles
// their program gives them.
int windowTitle(uint32_t window, const std::string& title) {
    namespace ws = platform::ws;
    if (title.size() > kMaxTitle) return fixtureFail("a title is at most 1024 bytes");
    (void)ws::WindowServer::shared().state(); // the machine exists before its file is changed
    platform::simstate::StateFile<ws::State> file{"windowserver.json", ws::parseState, ws::serializeState,
                                                  [] { return ws::core::bootState(false); }, ws::encodeState};
    std::string error = "no window " + std::to_string(window);
    const bool ok = file.mutate([&](ws::State& s) {
        for (auto& w : s.windows) {
            if (w.id != window) continue;
            if (w.clientNumber) {
                error = "window " + std::to_string(window) + " belongs to a running program, which names it itself";
                return false;
            }
            w.title = title;
            return true;
        }
        return false;
    });
    if (!ok) return fixtureFail(file.lastProblem().empty() ? error : file.lastProblem());
    std::printf("window %u: \"%s\"\n", window, title.c_str());
    return 0;
}

} // namespace simmac
