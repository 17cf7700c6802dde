#pragma once
// The update feed and the version rules: the feed's entry, this copy's
// version and the one on disk, and the bundle an update replaces (Feed.cpp).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {
struct HttpRequest;
struct HttpResult;
} // namespace platform::net

namespace orv::QVUpdate {

struct Appcast {
    std::string version;
    int64_t build = 0;
    std::string url; // https (the gate self test's own archives aside)
    std::string sha256;
    std::optional<std::string> minMacOS;
    std::optional<std::string> notes;
    std::optional<std::string> notesURL;
    bool critical = false;
    std::optional<double> published; // seconds since 1970
};

// One feed document; nothing when it is not an acceptable entry.
std::optional<Appcast> decodeAppcast(std::string_view body);
std::optional<Appcast> fetchAppcast();
// Blocks up to the request's time-out + 2 s; the body of a 200 answer.
std::optional<std::string> syncFetch(const platform::net::HttpRequest& request);

struct CopyVersion {
    std::string version;
    int64_t build = 0;
    friend bool operator==(const CopyVersion&, const CopyVersion&) = default;
};
CopyVersion currentVersion();
std::string currentVersionString();
std::optional<CopyVersion> diskVersion();

enum class Ordering { Ascending = -1, Same = 0, Descending = 1 };
Ordering compareVersions(const std::string& a, const std::string& b);
// The feed entry is newer than the copy: a higher version, or the same with a higher build.
bool isNewer(const Appcast& entry, const CopyVersion& copy);
bool osAtLeast(const std::string& version);
std::string appDisplayName();
// Optional sign, digits only.
std::optional<int64_t> parseDecimal(std::string_view text);

// The bundle an update replaces; absent: the running application's.
std::optional<std::string> targetBundlePath();
void setTargetBundlePath(std::optional<std::string> path);
// The running application's bundle (absent outside one).
std::optional<std::string> runningBundlePath();

namespace testing {
// The running bundle (also forgets the version read from it).
void setRunningBundle(std::optional<std::string> bundle);
using Sender = std::function<void(platform::net::HttpRequest, std::function<void(platform::net::HttpResult)>)>;
void setSender(Sender sender); // empty: the HTTP client
} // namespace testing

} // namespace orv::QVUpdate
