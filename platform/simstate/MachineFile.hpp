#pragma once
// Facts that identify the simulated Mac itself, kept in machine.json under
// its folder: the platform UUID (made and stored on first use, under the
// file's lock, so every process settles on one) and the model identifier.
// Read on every call (the simulated Mac may be swapped under a test) with
// the limits of every state file; a damaged file is moved aside.
#include <optional>
#include <string>

namespace platform::simstate {

// The platform UUID, 36 upper-case characters.
std::string platformUUID();
// Gives the simulated Mac another platform UUID (as when a person's data is
// carried to another Mac); false for text that is not a UUID or when it
// could not be kept.
bool setPlatformUUID(const std::string& uuid);
// The account UUID of the Mac's user, upper case with hyphens: made once and
// kept as "accountUUID"; absent once taken away (stored empty).
std::optional<std::string> accountUUID();
// A UUID (any case) to keep, absent to take it away; false when not kept.
bool setAccountUUID(const std::optional<std::string>& uuid);

// The model identifier ("hw.model"): a laptop's unless machine.json names
// another as "model"; absent when that entry is not a non-empty string.
std::optional<std::string> modelIdentifier();
// The laptop identifier the simulated Mac reports by default.
inline constexpr const char* kDefaultModelIdentifier = "Mac16,7";

// One text fact of machine.json (such as "internet"); absent when missing
// or not text.
std::optional<std::string> machineText(const std::string& key);
// Stores it; false (see machineFileProblem) when it could not be kept.
bool setMachineText(const std::string& key, const std::string& value);
// Drops the fact, so its default applies again; false when it could not be kept.
bool removeMachineFact(const std::string& key);
// The simulated Mac's time zone ("timeZone"): an IANA id, or empty for the
// Linux machine's own zone (also when the entry is absent or not a string).
std::string timeZone();
// Stores it (empty: the Linux machine's zone); false when it could not be
// written (machineFileProblem() says why). The caller checks the id.
bool setTimeZone(const std::string& zone);

// The computer name people give the Mac in Sharing: "computerName", the
// default one unless machine.json names another; absent when it was
// removed (stored empty).
std::optional<std::string> computerName();
inline constexpr const char* kDefaultComputerName = "Test User\u2019s MacBook Pro";
// Absent removes it; false when it could not be written.
bool setComputerName(const std::optional<std::string>& name);

// Drops every fact but the platform UUID (which names the ByHost
// preferences), so the defaults apply again.
bool resetMachineFacts();

// The last problem met with machine.json, a sentence; empty when none.
std::string machineFileProblem();

} // namespace platform::simstate
