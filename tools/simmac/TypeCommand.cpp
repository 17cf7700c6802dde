#include "tools/simmac/TypeCommand.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/events/Events.hpp"
#include "platform/events/Typing.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tools/simmac/ControlsCommand.hpp"

namespace simmac {

namespace events = platform::events;

int typeCommand(std::vector<std::string>& args) {
    std::string into;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--into") {
            into = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            break;
        }
    if (args.size() != 1) {
        std::fputs("usage: simmac type \"<text>\" [--into \"<field name>\"]\n", stderr);
        return 2;
    }
    const auto keys = events::keysForText(args[0]);
    if (keys.empty() && !args[0].empty()) {
        std::fputs("simmac: the text is not UTF-8, so nothing was typed\n", stderr);
        return 1;
    }
    if (!into.empty()) {
        // A click in the field gives it the keyboard.
        std::vector<std::string> pressArgs{into, "--role", "field"};
        if (int rc = pressCommand(pressArgs); rc != 0) return rc;
    }
    // The app publishes what has the keyboard after it handled the click.
    settleControls();
    std::string why;
    std::optional<std::string> field;
    for (int i = 0; i < 40 && !(field = keyboardField(why)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!field) {
        std::fprintf(stderr, "simmac: nothing takes keys (%s), so nothing was typed; name a field with --into\n",
                     why.c_str());
        return 1;
    }
    const auto front = platform::ws::WindowServer::shared().frontmostApp();
    const int target = front ? front->pid : 0;
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    center.setPostsWaitForBusyReceivers(true);
    size_t arrived = 0;
    for (const auto& k : keys) {
        // As a keyboard's events do, each waits for the app to take the one
        // before it (bounded); one it never took ends the typing. The
        // character goes in with the key's down, so a key whose up was not
        // taken still counts.
        bool taken = true;
        for (bool down : {true, false}) {
            auto e = events::Event::keyboard(nullptr, k.keyCode, down);
            e.flags = k.shift ? events::kFlagShift : 0;
            e.characters = k.characters;
            events::personEvent(e);
            center.waitUntilSent();
            if (center.gaveUpOn(target)) {
                taken = false;
                if (down) break;
                ++arrived;
            }
        }
        if (!taken) break;
        // What others post here is read on, so they never wait on us.
        platform::MainLoop::runOnce(platform::Clock::uptime());
        ++arrived;
    }
    if (arrived < keys.size()) {
        std::fprintf(stderr, "simmac: %s stopped taking keys: %zu of %zu characters arrived in %s\n",
                     front ? front->name.c_str() : "the app", arrived, keys.size(), field->c_str());
        return 1;
    }
    std::printf("typed into %s\n", field->c_str());
    return 0;
}

} // namespace simmac
