#pragma once
// What simmac's command handlers share: the argument list, the refusal and
// the usage they answer with, numbers and options taken off the arguments,
// and the running app or item a command names.
#include <optional>
#include <string>
#include <vector>

#include "platform/windowserver/WindowServer.hpp"

namespace simmac {

using Args = std::vector<std::string>;

// Places and sizes on the simulated Mac run to +-100000 points.
inline constexpr double kMaxPoints = 100000;

// "simmac: <msg>" on standard error; answers 1.
int fail(const std::string& msg);
// Every command's syntax on standard output; answers 2.
int usage();
int outcome(const platform::ws::Outcome& o);

// A finite number and nothing after it.
bool number(const std::string& s, double& out);
// Takes `name <value>` off the arguments.
std::optional<std::string> option(Args& args, const std::string& name);
// Takes `name` off the arguments.
bool flag(Args& args, const std::string& name);

// A running app by bundle id, executable path, name or pid.
std::optional<platform::ws::AppInfo> runningApp(const std::string& key);
std::optional<platform::ws::ItemInfo> findItem(const std::string& app, const std::string& autosave);

} // namespace simmac
