#include "tools/simmac/TypeCommand.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/events/Events.hpp"
#include "platform/events/Typing.hpp"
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
    std::string why;
    std::optional<std::string> field;
    for (int i = 0; i < 40 && !(field = keyboardField(why)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!field) {
        std::fprintf(stderr, "simmac: nothing takes keys (%s), so nothing was typed; name a field with --into\n",
                     why.c_str());
        return 1;
    }
    for (const auto& k : keys)
        for (bool down : {true, false}) {
            auto e = events::Event::keyboard(nullptr, k.keyCode, down);
            e.flags = k.shift ? events::kFlagShift : 0;
            e.characters = k.characters;
            events::personEvent(e);
        }
    std::printf("typed into %s\n", field->c_str());
    return 0;
}

} // namespace simmac
