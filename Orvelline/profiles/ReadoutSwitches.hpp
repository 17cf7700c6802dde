#pragma once
// The four readout switches (clock, weather, battery, metrics) resolved
// through three layers: a rule's temporary value, the display setup's own
// override ("readouts-<id>.json") and the global setting.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::ReadoutSwitches {

using Overrides = std::map<std::string, bool>;

const std::vector<std::string>& keys();
// Empty for anything but a configuration id.
std::string path(const std::string& id);
std::optional<Overrides> overrides(const std::string& id);
bool hasOverride(const std::string& id);
void enableOverride(const std::string& id, const Overrides& seed);
void disableOverride(const std::string& id);
// Sets one key in an existing override set; nothing without one.
void write(const std::string& key, bool value, const std::string& id);
bool resolve(const std::string& key, const std::optional<Overrides>& overrides, bool global);
// The connected physical screens' setup, or empty when none reads.
std::string activeID();
// Main thread: the switch without the rules.
bool baseline(const std::string& key, bool fallback);
// Whether the readout shows: a rule's value first.
bool isOn(const std::string& key, bool fallback);
// Main thread: the person's choice, into the setup's override when it has
// one. False when the defaults refused it (a full domain): nothing changed.
bool set(const std::string& key, bool value);

} // namespace orv::ReadoutSwitches
