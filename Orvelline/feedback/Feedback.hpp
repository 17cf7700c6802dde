#pragma once
// The feedback client: who sends (the app and ingest keys, product name,
// version and build), where reports go, how the feedback views look, and the
// optional hooks a host may install to enrich, pause or authorise reports.
// Every member is process-wide and may be read from any thread: the identity
// is one immutable record swapped whole, so a report is built from one
// consistent reading of it; the hooks are copied out under a lock before they
// are called. The running app installs no hook.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/defaults/Value.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/net/HttpClient.hpp"

namespace orv::Feedback {

// Who sends. The keys start empty (every send then fails as not configured);
// the product name, version and build are read from the bundle's Info the
// first time they are wanted, unless set before.
struct Identity {
    std::string appKey;
    std::string ingestKey;
    std::string productName; // CFBundleDisplayName, else CFBundleName, else "this app"
    std::string version;     // CFBundleShortVersionString, else empty
    std::string build;       // CFBundleVersion, else empty
};
// The current record, read once by whoever builds a report.
std::shared_ptr<const Identity> identity();

std::string appKey();
void setAppKey(std::string key);
std::string ingestKey();
void setIngestKey(std::string key);
std::string productName();
void setProductName(std::string name);
std::string version();
void setVersion(std::string version);
std::string build();
void setBuild(std::string build);

// The defaults key of the ingest key, registered at launch with the value the
// maker's service accepts.
inline constexpr const char* kIngestKeyDefault = "feedbackIngestKey";
// Whether `key` is 40 lower-case hexadecimal digits.
bool isIngestKey(const std::string& key);
// Registers the built-in ingest key and gives the stored one when it is a
// well-formed key, else the registered one. Never logged.
std::string ingestKeyFromDefaults();

// The transport of every request: the platform's HTTP client unless a test
// put in its own. Completions arrive off the main thread.
using Session = std::function<void(platform::net::HttpRequest, std::function<void(platform::net::HttpResult)>)>;
Session session();
void setSession(Session session);

// A muted gold, and the ink drawn on a fill of a given accent: dark on a
// light fill (weighted sum of the gamma-encoded components above 0.55),
// white otherwise or when the colour has no sRGB form.
platform::Color accentColor();
void setAccentColor(platform::Color color);
platform::Color accentInk(const platform::Color& accent);

// Snapshot switches: attached by default; offered when off; captured when
// either is on.
bool snapshotAttachedByDefault();
void setSnapshotAttachedByDefault(bool on);
bool snapshotOfferedWhenOff();
void setSnapshotOfferedWhenOff(bool on);
bool capturesSnapshot();

// Hooks a host may install; all empty in the running app.
using LogHandler = std::function<void(const std::string& line)>;
using OffersPaused = std::function<std::optional<std::string>()>;
using DiagnosticsUploader =
    std::function<void(const std::string& reason, std::function<void(std::optional<std::string> code)> done)>;
using DiagnosticsAttachment = std::function<std::optional<std::string>()>;
using BundleExtras = std::function<platform::ValueDict()>;
using AccountToken = std::function<void(std::function<void(std::optional<std::string> token)> done)>;
using AccountTokenRefused = std::function<void()>;

LogHandler logHandler();
void setLogHandler(LogHandler hook);
OffersPaused screenshotOffersPaused();
void setScreenshotOffersPaused(OffersPaused hook);
DiagnosticsUploader diagnosticsUploader();
void setDiagnosticsUploader(DiagnosticsUploader hook);
DiagnosticsAttachment diagnosticsAttachment();
void setDiagnosticsAttachment(DiagnosticsAttachment hook);
BundleExtras bundleExtras();
void setBundleExtras(BundleExtras hook);
AccountToken accountToken();
void setAccountToken(AccountToken hook);
AccountTokenRefused accountTokenRefused();
void setAccountTokenRefused(AccountTokenRefused hook);
// The diagnostics code of the composer now open, if any.
std::optional<std::string> composerDiagCode();
void setComposerDiagCode(std::optional<std::string> code);
// True mutes and false allows screenshot offers; nothing leaves it to the
// offer controller.
std::optional<bool> suppressPrompts();
void setSuppressPrompts(std::optional<bool> value);

// Hands one complete line to the log handler; nothing without one.
void log(const std::string& line);

// The service's addresses, from the bundle's Info key
// "ZentrovaFeedbackService" (a plain "https://host"); nothing when it is
// missing or any other form, and then every send fails as not configured.
std::optional<std::string> endpoint();           // "/report"
std::optional<std::string> screenshotEndpoint(); // "/screenshot"
std::optional<std::string> rewardsEndpoint();    // "/rewards"
std::optional<std::string> diagnosticsEndpoint(); // "/diagnostics"

// Test code only.
namespace testing {
// The service's base address in place of the bundle's (nothing: none).
void setServiceAddress(std::optional<std::string> address);
// Where the lazy identity values read Info keys from, and forgetting the
// values read so far; an empty reader goes back to the bundle's Info.
void setInfoReader(std::function<std::optional<std::string>(const std::string& key)> reader);
// Everything back as a fresh process has it: keys empty, lazy values
// unread, hooks empty, switches and colour initial, the real session.
void reset();
} // namespace testing

} // namespace orv::Feedback
