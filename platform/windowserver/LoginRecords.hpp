#pragma once
// The login records (utmpx) and the console device of the simulated Mac.
// Linux's own records never carry the line "console", so the simulated Mac
// answers them: one user-process record on "console" for the running user
// at the session's login time, unless a test set its own list. The console
// device's owner and status-change time are the simulated Mac's too (by
// default the running user at the login time), never the real device's.
//
// As with the system's functions, one cursor serves the whole process:
// callers serialise a scan from setutxent() to endutxent() themselves.
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::utmpx {

inline constexpr short kUserProcess = 7;

// One record, with the C record's fixed-size text fields.
struct Record {
    short ut_type = 0;
    char ut_line[32] = {};
    char ut_user[256] = {};
    int64_t tv_sec = 0;  // login time, whole seconds since 1970
    int32_t tv_usec = 0;
};

// Rewinds to the first record (taking a fresh copy of the list).
void setutxent();
// The next record, or null at the end; valid until the next call.
const Record* getutxent();
void endutxent();

// A record with the texts copied in (cut to their fields, NUL-terminated
// when they fit) and `time` split into seconds and microseconds.
Record makeRecord(short type, const std::string& line, const std::string& user, double time);

// Tests: the list every scan reads; absent: the simulated Mac's own again.
void setRecordsForTests(std::optional<std::vector<Record>> records);

// The console device's status, as stat("/dev/console") answers it.
struct ConsoleStatus {
    uid_t owner = 0;
    int64_t changeTime = 0; // whole seconds since 1970
};
// Absent when the device is missing (`simmac console owner none`).
std::optional<ConsoleStatus> consoleStatus();
// Scripting (simmac, tests): another owner, none (absent) or the default.
bool setConsoleOwner(std::optional<uid_t> owner);
bool resetConsoleOwner();

} // namespace platform::utmpx
