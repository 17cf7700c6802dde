#include "platform/windowserver/LoginRecords.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "platform/host/Machine.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::utmpx {
namespace {

constexpr const char* kConsoleOwnerKey = "consoleOwner";

struct Cursor {
    std::mutex mu;
    std::optional<std::vector<Record>> testRecords;
    std::vector<Record> scan;
    size_t next = 0;
    Record current;
};

Cursor& cursor() {
    static auto* c = new Cursor();
    return *c;
}

std::string runningUserName() { return host::userShortName(); }
template <size_t N>
void copyField(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

} // namespace

Record makeRecord(short type, const std::string& line, const std::string& user, double time) {
    Record r;
    r.ut_type = type;
    copyField(r.ut_line, line);
    copyField(r.ut_user, user);
    const double whole = std::floor(time);
    r.tv_sec = int64_t(whole);
    r.tv_usec = int32_t(std::lround((time - whole) * 1e6) % 1000000);
    return r;
}

void setutxent() {
    Cursor& c = cursor();
    std::optional<std::vector<Record>> test;
    {
        std::lock_guard lock(c.mu);
        test = c.testRecords;
    }
    std::vector<Record> scan;
    if (test) {
        scan = std::move(*test);
    } else {
        const double login = ws::WindowServer::shared().loginTime();
        if (login > 0) scan.push_back(makeRecord(kUserProcess, "console", runningUserName(), login));
    }
    std::lock_guard lock(c.mu);
    c.scan = std::move(scan);
    c.next = 0;
}

const Record* getutxent() {
    Cursor& c = cursor();
    std::lock_guard lock(c.mu);
    if (c.next >= c.scan.size()) return nullptr;
    c.current = c.scan[c.next++];
    return &c.current;
}

void endutxent() {
    Cursor& c = cursor();
    std::lock_guard lock(c.mu);
    c.scan.clear();
    c.next = 0;
}

void setRecordsForTests(std::optional<std::vector<Record>> records) {
    Cursor& c = cursor();
    std::lock_guard lock(c.mu);
    c.testRecords = std::move(records);
}

std::optional<ConsoleStatus> consoleStatus() {
    ConsoleStatus status;
    status.owner = ::getuid();
    if (const auto stored = simstate::machineText(kConsoleOwnerKey)) {
        if (*stored == "none") return std::nullopt;
        uint32_t uid = 0;
        const char* end = stored->data() + stored->size();
        if (const auto [at, ec] = std::from_chars(stored->data(), end, uid); ec == std::errc() && at == end)
            status.owner = uid_t(uid);
    }
    status.changeTime = int64_t(std::floor(ws::WindowServer::shared().loginTime()));
    return status;
}

bool setConsoleOwner(std::optional<uid_t> owner) {
    return simstate::setMachineText(kConsoleOwnerKey, owner ? std::to_string(*owner) : std::string("none"));
}

bool resetConsoleOwner() { return simstate::removeMachineFact(kConsoleOwnerKey); }

} // namespace platform::utmpx
