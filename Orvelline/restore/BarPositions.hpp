#pragma once
// Other applications' stored status-item positions: one number per item in
// the owning application's preferences ("NSStatusItem Preferred Position "
// + autosave name; a larger value sits further left), read when the item is
// created. The one reader and writer of them: a scan of the preference
// files (each open bounded in time, each parse cached by the file's stamp,
// a file that hangs remembered as stalled for the run), a by-name read in a
// child run of this executable for sandboxed applications, and the write of
// one position. Also where this process runs from.
//
// Safe from any thread. Reading never raises an error: what could not be
// read reads as no positions, and the measured variants say which domains
// were actually read.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv {

struct StoredPosition {
    std::string domain;
    std::string name;
    double value = 0;

    std::string key() const;
    friend bool operator==(const StoredPosition&, const StoredPosition&) = default;
};

namespace BarPositions {

inline constexpr const char* keyPrefix = "NSStatusItem Preferred Position ";
inline constexpr const char* byNameFlag = "--positions-by-name";

// The Library folder read: the home folder's at first use.
std::string libraryRoot();
// Drops the cached sandboxed set.
void setLibraryRoot(const std::string& root);
// Seconds one bounded file read may take (2.0 at start).
double readDeadline();
void setReadDeadline(double seconds);
// Reads a whole file, or nothing; the default reads it plainly. An empty
// function restores the default.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
void setFileReader(FileReader reader);

// Never opened, read by name or listed.
const std::set<std::string>& privateAppleDomains();
// The app's own domains: never written nor asked by name; the scan reads them.
const std::set<std::string>& ownDomains();

struct FileStamp {
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t sec = 0;
    int64_t nsec = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> stampOf(const std::string& path);

struct ByNameRead {
    std::vector<StoredPosition> positions;
    std::vector<std::string> skipped; // private Apple domains, not asked
    bool timedOut = false;
    bool failed = false;
    friend bool operator==(const ByNameRead&, const ByNameRead&) = default;
};

// What a read covered: the positions, and the domains that were actually
// read. A domain that was skipped (sandboxed, private, stalled) or whose
// file did not read is not measured: it neither lost nor kept positions.
struct Reading {
    std::vector<StoredPosition> positions;
    std::set<std::string> measured;
};

std::vector<std::string> preferenceDirectories();
std::set<std::string> sandboxedDomains();
std::set<std::string> refreshSandboxed();
bool mayOpenFile(const std::string& domain, const std::set<std::string>& sandboxed);
std::vector<std::string> allDomains();
std::vector<StoredPosition> read(const std::string& domain);
// The same read; `measured` says whether the domain was read.
std::vector<StoredPosition> read(const std::string& domain, bool& measured);
std::vector<StoredPosition> readAll(const std::optional<std::vector<std::string>>& domains = std::nullopt);
Reading readAllMeasured(const std::optional<std::vector<std::string>>& domains = std::nullopt);
bool canonical(const StoredPosition& a, const StoredPosition& b);
void sortCanonical(std::vector<StoredPosition>& positions);
std::vector<std::string> quickDomains(const std::vector<std::string>& known, const std::set<std::string>& withKeys,
                                      const std::set<std::string>& running);
std::optional<std::string> boundedContents(const std::string& path, const std::string& domain);
// The child read of the given domains, bounded by `timeout` plus the kill
// ladder (SIGTERM, up to 1 s, SIGKILL, up to 1 s).
ByNameRead readByName(const std::vector<std::string>& domains, double timeout = 8.0,
                      const std::optional<std::string>& tool = std::nullopt);
// The executable the by-name read runs when no tool is given: this one's own,
// unless a test points it at the app's (a test binary is no such reader).
void setByNameToolForTests(const std::optional<std::string>& tool);
// The child side: one line "domain\tname\tvalue" per position on stdout.
void printPositionsByName(const std::vector<std::string>& domains);
// The wire format's value: the shortest text that reads back as the same
// double, a whole number with ".0".
std::string wireNumber(double value);
// Parses the child's output; lines that are not three fields with a finite
// number are skipped.
std::vector<StoredPosition> parseWire(const std::string& text);
bool write(const StoredPosition& position);
std::optional<double> value(const std::string& domain, const std::string& name);

std::string scanHighWaterPath();

namespace Stalled {
bool contains(const std::string& domain);
void add(const std::string& domain);
void forget(const std::string& domain);
std::vector<std::string> all();
} // namespace Stalled

namespace ReadCache {
std::optional<std::vector<StoredPosition>> get(const std::string& path, const FileStamp& stamp);
void put(const std::string& path, const FileStamp& stamp, const std::vector<StoredPosition>& positions);
void evict(const std::string& path);
bool has(const std::string& path);
void clear();
int parseCount();
} // namespace ReadCache

// True when the running executable (symbolic links resolved) lies under the
// Applications folder of the home folder or of the system.
bool runningFromInstalledCopy();
// The rule itself, for a given executable path and home folder.
bool isInstalledPath(const std::string& executable, const std::string& home);

// Tests: stand for an executable at another path; absent restores the real one.
void setExecutablePathForTests(const std::optional<std::string>& path);

} // namespace BarPositions
} // namespace orv
