#pragma once
// The settings sync probe: the real vault, end to end against the account
// service, on a scratch folder and a test record, so harnesses on two Macs
// can drive edits on one and watch them arrive on the other. It refuses the
// person's own support folder and any account record that holds real
// settings, and takes its token from a private file, never the keychain.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/settingssync/SettingsVaultConfig.hpp"
#include "platform/defaults/Value.hpp"

namespace orv::SyncProbe {

inline constexpr const char* marker = "TEST sync probe";
inline constexpr const char* probeFile = "probe.json";
inline constexpr const char* layoutFile = "probe-layout.json";
inline constexpr const char* layoutContent = R"({"probe":"TEST sync probe layout"})";
inline constexpr const char* usage =
    "usage: --settings-sync-probe --dir <scratch, never Orvelline's own> --token-file <f>";
inline constexpr const char* unknownInvocation = "refused: unknown or incomplete --settings-sync-probe invocation";

const std::set<std::string>& probeKeys();
// The home folder's "Library/Application Support/Orvelline".
std::string realSupport();

// The argument after the first occurrence of `flag` (element 0 never looked at).
std::optional<std::string> arg(const std::vector<std::string>& args, const std::string& flag);
// The path with every link resolved (a link's target need not exist), "."
// and ".." removed, lower-cased, the Data volume's prefix dropped.
std::string canon(const std::string& path);
// Whether a folder may serve as the scratch folder: absolute, and neither
// the person's support folder (the live one, the former product's or the
// fixed name) nor anything inside one, however spelled.
bool allowed(const std::string& path);
// The hub when it is an https address with a host.
std::optional<std::string> hubURL(const std::string& text);
// Whether the probe may use an account whose settings answer is `answer`.
bool recordIsProbeOnly(const platform::ValueDict& answer, bool firstRun);
// Whether `bytes` are a probe file carrying exactly `tag`.
bool holds(const std::optional<std::string>& bytes, const std::string& tag);
// The tag of an "edit <tag>" inbox line.
std::optional<std::string> parse(const std::string& line);
// The probe file for a tag: {"probe":marker,"tag":tag}.
std::string probeFileText(const std::string& tag);
SettingsVaultConfig config(const std::string& dir, const std::string& hub);

// The token file, opened once without following a final link and checked
// on the open file: a regular file of this user with no group or other
// permission bits. Either `token` or `refusal` (the message after
// "refused: ").
struct TokenFile {
    std::optional<std::string> token;
    std::string refusal;
};
TokenFile readTokenFile(const std::string& path);

// The duration of a run, when the text is a number in (0, 3600].
std::optional<double> duration(const std::string& text);

// The exit codes of the command-line runs.
int has(const std::string& tag, const std::string& dir);
int run(const std::vector<std::string>& args);
int selfTest();

} // namespace orv::SyncProbe
