#pragma once
// A person's input, as the window server receives it: Command-drags of items,
// clicks, drags, single mouse events, keys, touches, the pointer, and the
// idle time and press log that input leaves behind.
#include <string>
#include <vector>

#include "platform/events/Events.hpp"

namespace simmac {

// Sends a person's events one by one, each waiting (bounded) until the app it
// is aimed at took it; 0, or 1 naming the app that took one of them not (a
// stopped or hung app), the rest then unsent.
int personEvents(const std::vector<platform::events::Event>& events, const char* what);

// move <bundle> <autosave> <x>: a Command-drag to x; fails when the seat stays.
int moveCommand(std::vector<std::string>& args);
// click <x> <y> [--command] [--count 2]
int clickCommand(std::vector<std::string>& args);
// key <code> [--command] [--shift] [--option] [--control] [--repeat]
int keyCommand(std::vector<std::string>& args);
// touch <x> <y> [--hold <seconds>] [--to <x2> <y2>] [--pen]
int touchCommand(std::vector<std::string>& args);
// drag <x1> <y1> <x2> <y2> [--command]
int dragCommand(std::vector<std::string>& args);
// mouse down|drag|up <x> <y> [--command]
int mouseCommand(std::vector<std::string>& args);
// pointer [<x> <y>]
int pointerCommand(std::vector<std::string>& args);
// presses: the Accessibility presses the window server logged.
int pressesCommand(std::vector<std::string>& args);
// idle [<seconds>]
int idleCommand(std::vector<std::string>& args);
// tap disable <pid> timeout|input
int tapCommand(std::vector<std::string>& args);

} // namespace simmac
