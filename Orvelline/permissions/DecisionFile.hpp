#pragma once
// The decision log: permission-decisions.jsonl beside the grant record, one
// compact JSON object per decision with the live readings and the timing and
// identity of the copy that took it; the newest 400 lines, owner-only.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::QVDecisionFile {

inline constexpr const char* fileName = "permission-decisions.jsonl";
inline constexpr size_t maxDecisionCharacters = 1000;

// Installed copies and other copies (Downloads, a disk image) log their
// decisions; build copies and tool runs never do.
bool mayLogDecision(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                    const std::vector<std::string>& arguments, const std::string& homeDir);

std::string url();
// When this build was first seen on this Mac (seconds since 1970), stored
// only by the installed copy; once per process.
double buildFirstSeen();
bool thisCopyMayStore();

// Appends one line when this copy may log; the file work runs on the serial
// queue "QVDecisionFile", so the caller does not wait.
void append(const std::string& decision, const std::map<std::string, bool>& readings);
// The object `append` writes, as its compact text; none when it cannot be
// formed. `now` in seconds since 1970.
std::optional<std::string> line(const std::string& decision, const std::map<std::string, bool>& readings, double now);
// The queue's work for one line: read, keep the newest 400, write (0600),
// under the log's own ".lock".
void appendLine(const std::string& path, const std::string& line);
// Returns once every queued append is on disk (tests, termination).
void drain();

} // namespace orv::QVDecisionFile

namespace orv::QVForcedWindowSwitch {

// The machine's model, read once per process, and whether it names a
// virtual machine (a test Mac). In every build.
std::string hwModel();
bool isVM();
// The reading to use for a live probe's answer: the answer itself, except
// in a test build on a test Mac under a forced window (TestMacHooks).
bool reading(bool real, const std::string& id);

} // namespace orv::QVForcedWindowSwitch
