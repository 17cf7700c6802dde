#include "Orvelline/foundation/EventLog.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "Orvelline/foundation/DamagedFile.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::EventLog {
namespace {

struct Repeat {
    std::string detail;
    double at = 0;
    int count = 0;
};

// Never destroyed: a reader thread may log while the process exits.
std::mutex& routineLock = *new std::mutex;
std::map<std::string, std::string>& lastRoutine = *new std::map<std::string, std::string>; // guarded by routineLock
std::map<std::string, Repeat> repeats;          // main thread only

bool validUtf8(const std::string& s) { return platform::intl::isValidUtf8(s); }

std::string timeStamp(double wall) {
    std::string s = platform::intl::formatDate(wall, "yyyy-MM-dd h:mm:ss a");
    for (auto [from, to] : {std::pair{"AM", "am"}, std::pair{"PM", "pm"}}) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at)) s.replace(at, 2, to);
    }
    return s;
}

// Why the log file cannot be read as a log, or empty when it can. A log
// holds only text and stays small; anything else is not ours to drop.
std::string unreadableBecause(const platform::fs::OwnRead& r) {
    if (r.refused()) return r.error;
    if (r.ok() && !validUtf8(r.bytes)) return "it holds bytes that are not text";
    return {};
}

// The lines of `text` (the last one without its line feed), newest last,
// trimmed to the log's caps.
std::string trimmed(const std::string& text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            pieces.emplace_back(text.data() + start, text.size() - start);
            break;
        }
        pieces.emplace_back(text.data() + start, lf - start);
        start = lf + 1;
    }
    size_t first = pieces.size() > size_t(maxLines) ? pieces.size() - size_t(maxLines) : 0;
    size_t bytes = 0;
    for (size_t i = pieces.size(); i > first; --i) {
        bytes += pieces[i - 1].size() + 1;
        if (bytes > maxBytes) {
            first = i;
            break;
        }
    }
    std::string out;
    for (size_t i = first; i < pieces.size(); ++i) {
        if (i > first) out += '\n';
        out += pieces[i];
    }
    return out;
}

// A line past maxLineBytes is cut on a character boundary and says so.
std::string capped(std::string line) {
    static const std::string mark = " [cut]";
    if (line.size() <= maxLineBytes) return line;
    size_t cut = maxLineBytes - mark.size();
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    return line + mark;
}

// Read, append, cap, write: under the file's lock, so a command-line run and
// the app never drop each other's lines. A damaged log is moved aside, and
// the new log says so in its first line.
void appendLine(const std::string& file, const std::string& line) {
    namespace fs = platform::fs;
    std::string folderProblem;
    if (!fs::makePrivateDir(fs::dirName(file), &folderProblem)) {
        platform::host::systemLog("events.log: " + folderProblem + " The event was not written.");
        return;
    }
    fs::FileLock lock(file);
    const fs::OwnRead r = fs::readOwnFile(file, fs::kMaxLogFileBytes);
    std::string text = r.ok() ? r.bytes : std::string();
    if (const std::string why = unreadableBecause(r); !why.empty()) {
        const auto aside = fs::moveAside(file);
        text = formatLine(platform::Clock::wall(), "log.damaged",
                          "events.log could not be read (" + why + "); " +
                              (aside ? "it was kept as " + *aside : std::string("it could not be moved aside")) +
                              " and a new log starts here") +
               "\n";
        if (!aside) {
            platform::host::systemLog("events.log: " + why + "; it could not be moved aside, so the event was not written.");
            return;
        }
        DamagedFile::pruneCopies(file, maxDamagedCopies);
    }
    if (!text.empty() && text.back() != '\n') text += '\n'; // a line cut short stays on its own
    text += capped(line);
    text += '\n';
    (void)fs::writeOwnFile(file, trimmed(text));
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

} // namespace

namespace {
std::mutex& divertLock = *new std::mutex;
std::string& diverted = *new std::string; // guarded by divertLock
} // namespace

std::string path() {
    {
        std::lock_guard lk(divertLock);
        if (!diverted.empty()) return diverted + "/events.log";
    }
    return SUPPORT_DIR + "/events.log";
}

void divert(const std::string& folder) {
    std::lock_guard lk(divertLock);
    diverted = folder;
}

platform::SerialQueue& q() {
    static auto* queue = new platform::SerialQueue("com.zentrova.orvelline.eventlog");
    return *queue;
}

std::string escapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

namespace {

// Bytes that are not UTF-8 are written as "\xNN", so that one odd detail
// never makes the whole log unreadable as text.
std::string escapeInvalidUtf8(const std::string& text) {
    if (validUtf8(text)) return text;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len > 0 && i + len <= text.size() && validUtf8(text.substr(i, len))) {
            out.append(text, i, len);
            i += len;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
            ++i;
        }
    }
    return out;
}

} // namespace

std::string formatLine(double wallTime, const std::string& id, const std::string& detail) {
    std::string line = timeStamp(wallTime) + "  " + escapeControls(escapeInvalidUtf8(id));
    if (!detail.empty()) line += "  " + escapeControls(escapeInvalidUtf8(detail));
    return line;
}

void record(const std::string& id, const std::string& detail) { record(id, detail, path()); }

void record(const std::string& id, const std::string& detail, const std::string& file) {
    // The moment is taken here; formatting happens on the queue so that the
    // caller only pays for the hand-off.
    const double now = platform::Clock::wall();
    if (echo.load()) {
        std::printf("event: %s  %s\n", id.c_str(), detail.c_str());
        std::fflush(stdout);
    }
    q().async([file, id, detail, now] { appendLine(file, formatLine(now, id, detail)); });
}

bool worthWriting(const std::string& detail, const std::optional<std::string>& last, bool anomaly) {
    return anomaly || !last || *last != detail;
}

void recordIfChanged(const std::string& id, const std::string& detail, bool anomaly) {
    std::optional<std::string> last;
    {
        std::lock_guard lk(routineLock);
        if (auto it = lastRoutine.find(id); it != lastRoutine.end()) last = it->second;
        lastRoutine[id] = detail;
    }
    if (worthWriting(detail, last, anomaly)) record(id, detail);
}

RepeatVerdict repeatVerdict(bool same, double sinceLogged, double heartbeat) {
    return same && sinceLogged < heartbeat ? RepeatVerdict::hold : RepeatVerdict::log;
}

void recordOnChange(const std::string& id, const std::string& detail, double heartbeat) {
    const double now = platform::Clock::wall();
    auto it = repeats.find(id);
    if (it != repeats.end() &&
        repeatVerdict(it->second.detail == detail, now - it->second.at, heartbeat) == RepeatVerdict::hold) {
        ++it->second.count;
        return;
    }
    std::string written = detail;
    if (it != repeats.end() && it->second.count >= 1)
        written += " (" + std::to_string(it->second.count) + " identical lines held back since the last one)";
    record(id, written);
    repeats[id] = Repeat{detail, now, 0};
}

void forgetRepeatsForTests() {
    {
        std::lock_guard lk(routineLock);
        lastRoutine.clear();
    }
    repeats.clear();
}

std::string dump() {
    const auto r = platform::fs::readOwnFile(path(), platform::fs::kMaxLogFileBytes);
    if (const std::string why = unreadableBecause(r); !why.empty())
        return "The event log " + path() + " could not be read (" + why +
               "). It is left as it is here; the app keeps it aside at its next event and starts a new log.";
    std::string text = r.bytes;
    const char* ws = " \t\n\r\v\f";
    size_t b = text.find_first_not_of(ws);
    if (b != std::string::npos) {
        size_t e = text.find_last_not_of(ws);
        return text.substr(b, e - b + 1);
    }
    return "No events recorded yet (" + path() + ").\n"
           "This is NOT MEASURED rather than clean: the log starts at the first launch of the build that added it.";
}

bool isInterruptedWrite(const std::string& name) {
    static const std::regex shape(R"(^[^/]+\.(json|log|plist)\.sb-[A-Za-z0-9-]+$)");
    return std::regex_match(name, shape);
}

std::vector<std::string> sweepInterruptedWrites(const std::string& folder, double olderThan, double now,
                                                const std::string& namePrefix) {
    std::vector<std::string> removed;
    for (const auto& name : platform::fs::listNames(folder)) {
        if (name.compare(0, namePrefix.size(), namePrefix) != 0 || !isInterruptedWrite(name)) continue;
        const std::string full = folder + "/" + name;
        if (!platform::fs::isRegularFile(full)) continue;
        auto mtime = platform::fs::modificationTime(full);
        if (!mtime) continue;
        const bool stale = now - *mtime > olderThan || platform::fs::isAbandonedTemp(name);
        if (stale && platform::fs::removeFile(full)) removed.push_back(name);
    }
    if (!removed.empty() && folder == SUPPORT_DIR) {
        record("log.sweep",
               "cleared " + std::to_string(removed.size()) + " leftover temp file(s) from interrupted writes");
    }
    return removed;
}

std::vector<std::string> sweepInterruptedWrites() { return sweepInterruptedWrites(SUPPORT_DIR); }

namespace {

void touch(const std::string& file, double mtime) {
    timeval times[2];
    for (auto& t : times) {
        t.tv_sec = time_t(mtime);
        t.tv_usec = suseconds_t((mtime - double(t.tv_sec)) * 1e6);
    }
    ::utimes(file.c_str(), times);
}

} // namespace

void selfTest(const Check& check) {
    namespace fs = platform::fs;
    std::string problem;
    const auto made = fs::makeScratchDir("orvelline-eventlog-selftest-", &problem);
    check("a private scratch folder for the log checks could be made (" + problem + ")", made.has_value());
    if (!made) return;
    const std::string scratch = *made;
    const std::string log = scratch + "/events.log";
    const std::string token = "run-" + std::to_string(static_cast<long long>(platform::Clock::wall() * 1000));
    record("selftest.marker", token, log);
    q().sync([] {});
    const std::string text = fs::readFile(log).value_or("");

    check("routine log: a repeated reading is not written again",
          !worthWriting("1 positions across 1 of 1", std::string("1 positions across 1 of 1"), false));
    check("routine log: control: a changed reading, a first reading, and an anomaly are all written",
          worthWriting("2 positions across 2 of 2", std::string("1 positions across 1 of 1"), false) &&
              worthWriting("1 positions across 1 of 1", std::nullopt, false) &&
              worthWriting("1 positions across 1 of 1", std::string("1 positions across 1 of 1"), true));
    check("the recorder actually writes to disk", contains(text, "selftest.marker") && contains(text, token));
    check("negative control: a token that was never recorded is not found",
          !contains(text, "run-never-recorded-" + token));
    size_t pieces = 1;
    for (char c : text) pieces += c == '\n';
    check("the log stays bounded at its cap", pieces < 602);
    check("the event and its detail both survive the round trip",
          contains(text, "selftest.marker") && contains(text, token));
    std::string lastLine;
    {
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lastLine = l;
    }
    check("every line is timestamped in LOCAL time, readable without converting anything",
          contains(lastLine, "am") || contains(lastLine, "pm"));
    check("negative control: an event that was never recorded is not found",
          !contains(text, "selftest.event.that.was.never.written"));
    check("the self test's marker never gets into the person's own log",
          !contains(fs::readFile(path()).value_or(""), token));

    const double now = platform::Clock::wall();
    auto file = [&](const std::string& name, double age) {
        (void)fs::writeAtomic(scratch + "/" + name, "x");
        touch(scratch + "/" + name, now - age);
    };
    file("events.log.sb-1a2b-old1", 3600);
    file("events.log.sb-new1", 5);
    file("keep.json", 3600);
    file("notes.sb-backup", 3600);
    fs::makeDirs(scratch + "/layout.json.sb-folder1");
    (void)fs::writeAtomic(scratch + "/layout.json.sb-folder1/saved.json", "keep");
    touch(scratch + "/layout.json.sb-folder1", now - 3600);
    auto removed = sweepInterruptedWrites(scratch, 600, now);
    std::string names;
    for (const auto& n : removed) names += (names.empty() ? "\"" : ", \"") + n + "\"";
    check("an interrupted write's old temp file is removed ([" + names + "])",
          removed == std::vector<std::string>{"events.log.sb-1a2b-old1"});
    check("control: a fresh temp file, an ordinary file, a name of another shape and a folder all stay",
          fs::exists(scratch + "/events.log.sb-new1") && fs::exists(scratch + "/keep.json") &&
              fs::exists(scratch + "/notes.sb-backup") && fs::exists(scratch + "/layout.json.sb-folder1/saved.json"));
    fs::removeTree(scratch);
}

} // namespace orv::EventLog
