#include "platform/priority/Priority.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>
#include <unistd.h>

#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::priority {
namespace {

struct ProcessFlags {
    Flags flags;
    std::string start; // the process's start time, so a reused id is not taken for it
};

struct ProcessTable {
    std::map<int, ProcessFlags> processes;
};

// The start time of a live process (clock ticks since boot, as /proc
// gives it); absent when none runs under that id or it has ended.
std::optional<std::string> readStartOf(int pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    auto close = all.rfind(')');
    if (close == std::string::npos || close + 2 >= all.size()) return std::nullopt;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
        if (i == 3 && (field == "Z" || field == "X")) return std::nullopt; // ended, not yet reaped
        if (i == 22) return field;
    }
    return std::nullopt;
}

// This process's own start never changes, and the clock's guard asks for it
// at every minute: read once (a forked child reads its own).
std::optional<std::string> startOf(int pid) {
    static const std::pair<int, std::optional<std::string>> self{int(::getpid()), readStartOf(int(::getpid()))};
    if (pid == self.first) return self.second;
    return readStartOf(pid);
}

simstate::Parsed<ProcessTable> parseTable(const std::string& text) {
    return jsonio::readJson<ProcessTable>(text, [](const jsonio::json& root) {
        const jsonio::JsonIn in(root, "");
        ProcessTable t;
        if (!in.has("processes")) return t;
        const jsonio::JsonIn list = in.obj("processes");
        for (auto& [key, value] : in.raw("processes").items()) {
            char* end = nullptr;
            const long pid = std::strtol(key.c_str(), &end, 10);
            if (key.empty() || *end || pid <= 0 || pid > 1 << 30)
                jsonio::JsonIn::failAt(list.path(key.c_str()), "expected a process id");
            const jsonio::JsonIn entry = list.obj(key.c_str());
            ProcessFlags p;
            p.flags.own = entry.boolean("own", false);
            p.flags.outside = entry.boolean("outside", false);
            p.start = entry.str("start", "");
            (void)value;
            t.processes[int(pid)] = p;
        }
        return t;
    });
}

std::string serializeTable(const ProcessTable& t) {
    jsonio::json list = jsonio::json::object();
    for (auto& [pid, p] : t.processes)
        list[std::to_string(pid)] = {{"own", p.flags.own}, {"outside", p.flags.outside}, {"start", p.start}};
    return jsonio::json{{"processes", list}}.dump(1);
}

simstate::StateFile<ProcessTable>& table() {
    static auto* f = new simstate::StateFile<ProcessTable>("priority.json", parseTable, serializeTable,
                                                          [] { return ProcessTable{}; });
    return *f;
}

thread_local std::string problemText;

// The flags of the process that runs now under `pid` (an entry left by an
// earlier process under the same id does not count).
Flags liveFlags(const ProcessTable& t, int pid, const std::string& start) {
    auto it = t.processes.find(pid);
    return it != t.processes.end() && it->second.start == start ? it->second.flags : Flags{};
}

bool change(int pid, bool Flags::*which, bool on) {
    const auto start = startOf(pid);
    if (!start) {
        problemText = "no process runs with id " + std::to_string(pid);
        return false;
    }
    const bool ok = table().mutate([&](ProcessTable& t) {
        for (auto it = t.processes.begin(); it != t.processes.end();) // ended processes leave the table
            it = startOf(it->first) == it->second.start ? std::next(it) : t.processes.erase(it);
        ProcessFlags& p = t.processes[pid];
        if (p.start != *start) p = ProcessFlags{{}, *start};
        p.flags.*which = on;
        if (!p.flags.own && !p.flags.outside) t.processes.erase(pid);
        return true;
    });
    if (!ok) problemText = table().lastProblem();
    return ok;
}

int selfPid() { return int(::getpid()); }

} // namespace

bool isRunning(int pid) { return startOf(pid).has_value(); }

std::optional<Flags> flagsOf(int pid) {
    const auto start = startOf(pid);
    if (!start) return std::nullopt;
    return liveFlags(*table().read(), pid, *start);
}

int basePriorityOf(int pid) {
    const auto f = flagsOf(pid);
    if (!f) return -1;
    return f->own || f->outside ? bandPriority : normalPriority;
}

int getpriority(int which, int who) {
    if (which != darwinProcessSelector || (who != 0 && who != selfPid())) {
        errno = EINVAL;
        return -1;
    }
    const auto f = flagsOf(selfPid());
    return f && f->own ? darwinBackground : 0;
}

int setpriority(int which, int who, int value) {
    if (which != darwinProcessSelector || (who != 0 && who != selfPid()) ||
        (value != 0 && value != darwinBackground)) {
        errno = EINVAL;
        return -1;
    }
    return setOwnFlag(selfPid(), value == darwinBackground) ? 0 : -1;
}

int threadBasePriority() { return basePriorityOf(selfPid()); }

bool setOwnFlag(int pid, bool on) { return change(pid, &Flags::own, on); }
bool setOutsideDemotion(int pid, bool on) { return change(pid, &Flags::outside, on); }
std::string lastProblem() { return problemText; }

} // namespace platform::priority
