#pragma once
// The capped, human-readable diagnostics journal "events.log" in the support
// folder. Never fails its callers: file errors are swallowed.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runloop/Clock.hpp"

namespace platform {
class SerialQueue;
}

namespace orv::EventLog {

inline constexpr int maxLines = 600;
// The log also stays well under the size it is read at, whatever the length
// of its lines; one line longer than maxLineBytes is cut.
inline constexpr size_t maxBytes = size_t(512) << 10;
inline constexpr size_t maxLineBytes = size_t(16) << 10;
// Logs kept aside as damaged, the newest first; older ones are removed.
inline constexpr size_t maxDamagedCopies = 3;

// While on, every recorded line is also printed on standard output as
// "event: <id>  <detail>" (the move probe shows a move's lines this way).
inline std::atomic<bool> echo{false};

enum class RepeatVerdict { log, hold };

std::string path();
// A command-line run (a self test, a render) keeps its lines in a folder of
// its own, so the person's log stays as it was. Set once, before anything
// records.
void divert(const std::string& folder);
platform::SerialQueue& q();

// Appends "<time>  <id>  <detail>"; returns after a queue hand-off.
void record(const std::string& id, const std::string& detail = "");
void record(const std::string& id, const std::string& detail, const std::string& file);

void recordIfChanged(const std::string& id, const std::string& detail, bool anomaly = false);
bool worthWriting(const std::string& detail, const std::optional<std::string>& last, bool anomaly);

// Main thread only: writes on change or after the heartbeat, counting the
// identical readings held back.
void recordOnChange(const std::string& id, const std::string& detail, double heartbeat = 600);
RepeatVerdict repeatVerdict(bool same, double sinceLogged, double heartbeat);
// Tests: forgets the lines recordIfChanged and recordOnChange last wrote, as
// a fresh process starts (main thread).
void forgetRepeatsForTests();

std::string dump();

bool isInterruptedWrite(const std::string& name);
// Removes the temporaries of interrupted writes in a folder (only names
// starting with namePrefix): those older than olderThan and those whose
// writing process has ended.
std::vector<std::string> sweepInterruptedWrites(const std::string& folder, double olderThan = 600,
                                                double now = platform::Clock::wall(),
                                                const std::string& namePrefix = "");
std::vector<std::string> sweepInterruptedWrites();

using Check = std::function<void(const std::string& name, bool passed)>;
void selfTest(const Check& check);

// The line as written: control characters in the id and detail are escaped
// so that one record is always exactly one line.
std::string formatLine(double wallTime, const std::string& id, const std::string& detail);
std::string escapeControls(const std::string& text);

} // namespace orv::EventLog
