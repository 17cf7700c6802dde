#pragma once
// The installed identity (the two install paths and the canonical bundle
// identifier) and the judging of macOS's login records against it.
#include <optional>
#include <string>
#include <vector>

namespace orv::LoginItem {

inline constexpr const char* canonicalBundleID = "com.zentrova.orvelline";
inline constexpr const char* btmDir = "/private/var/db/com.apple.backgroundtaskmanagement";

// "/Applications/Orvelline.app" and the home's "Applications/Orvelline.app",
// compared as exact strings.
const std::vector<std::string>& installedPaths();

// One app record of the background-task database.
struct BTMRecord {
    std::string bundleID;
    std::string path; // no "file://", no trailing "/"
    bool enabled = false;
    friend bool operator==(const BTMRecord&, const BTMRecord&) = default;
};

struct RecordVerdict {
    enum class Kind { foreign, dangling, healthy };
    Kind kind = Kind::healthy;
    std::string path; // empty for healthy
    friend bool operator==(const RecordVerdict&, const RecordVerdict&) = default;
};

// The running copy (its Mac spelling) sits at an installed path and carries
// the canonical identifier.
bool isRegistrableIdentity();
// The installed path the running copy sits at, else the first.
std::string installedPath();
// The database file to read among the folder's names: this account's own
// when a name carries its UUID (any case), else the last ".btm" name.
std::optional<std::string> pickDatabase(const std::vector<std::string>& names,
                                        const std::optional<std::string>& userUUID);
RecordVerdict recordVerdict(const std::string& path, bool exists);
// The first enabled row of the former product's identifier at an installed
// path: the second entry macOS lists under Open at Login.
std::optional<BTMRecord> legacyDuplicate(const std::vector<BTMRecord>& records);

} // namespace orv::LoginItem
