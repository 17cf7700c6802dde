#pragma once
// The maker's feedback service as the simulated Mac plays it
// (https://feedback.zentrova.com): it takes reports, pictures and diagnostics
// bundles, checks each as the real service would, and keeps what it accepted
// in $ORV_SIMMAC/feedback-service (folder 0700, files 0600, changed under a
// lock) so that a person can look at what arrived (`simmac feedback`).
//
// The service's ingest key and reward wording come from its fixture
// (fixtures/simmac/web/feedback.zentrova.com/service.json), which the build
// also takes into the app's registered default, so the two always agree. No
// listing here carries the key.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpClient.hpp"

namespace platform::net::feedbackservice {

inline constexpr const char* kHost = "feedback.zentrova.com";
inline constexpr size_t kMaxReportBytes = size_t(1) << 20;
inline constexpr size_t kDefaultScreenshotLimit = size_t(5) << 20;
inline constexpr size_t kMaxDiagnosticsBytes = size_t(256) << 10;

// The answer to one request for the host (the simulated internet's table).
HttpResult answer(const HttpRequest& request, const Url& url);

// $ORV_SIMMAC/feedback-service; empty text when it could not be made.
std::string folder();

struct ReportEntry {
    std::string code;
    std::string received; // UTC, ISO 8601
    std::string intent, product, version;
    size_t messageCharacters = 0;
    bool contact = false, snapshot = false, authorization = false;
};
// Received reports, newest first.
std::vector<ReportEntry> reports();
// A stored report's JSON (pretty), and whether its snapshot address names a
// stored picture (with that picture's file); nothing for an unknown code.
struct StoredReport {
    std::string json;
    std::optional<std::string> snapshotFile; // set when the address names a stored picture
    bool hasSnapshotAddress = false;
};
std::optional<StoredReport> report(const std::string& code);

struct DiagnosticsEntry {
    std::string code, received, reason;
    size_t events = 0;
    size_t bytes = 0;
};
std::vector<DiagnosticsEntry> diagnostics();

// The next answer of `path` ("/report", "/screenshot", "/rewards",
// "/diagnostics"): `status` with `body`, once, after any scripted before it.
// False with `error`.
bool scriptNext(const std::string& path, long status, const std::string& body, std::string* error);
// The largest picture /screenshot takes (at most the default); nothing puts
// the default back.
bool setScreenshotLimit(std::optional<size_t> bytes, std::string* error);
size_t screenshotLimit();
// Forgets everything received and scripted.
bool clear(std::string* error);

} // namespace platform::net::feedbackservice
