#pragma once
// The simulated Mac's login-item service ($ORV_SIMMAC/login.json), shaped
// like ServiceManagement's app services, and its background-task database.
//
// One registration per bundle identifier, remembering the copy (its Mac
// path) that registered; a later registration from another copy re-points
// it. Beside registrations the list holds left-over records (another
// copy's row). After every change the database folder
// /private/var/db/com.apple.backgroundtaskmanagement (under the system
// root) is written again: the account's "BackgroundItems-v18-<UUID>.btm"
// with one app record per row, a shared "BackgroundItems-v18.btm" of 17
// objects without app records and an older "BackgroundItems-v16.btm".
// Listing that folder needs Full Disk Access, as on a Mac.
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

// The account UUID of the Mac's user (upper case with hyphens), made once
// per simulated Mac; absent when taken away (`simmac host account-uuid none`).
std::optional<std::string> accountUUID();

} // namespace platform::host

namespace platform::login {

inline constexpr const char* kDatabaseFolder = "/private/var/db/com.apple.backgroundtaskmanagement";

// One service object (SMAppService): the main app, a login item by
// identifier, an agent or a daemon by property-list name.
class AppService {
public:
    enum class Kind { mainApp, loginItem, agent, daemon };
    // 0 not registered, 1 enabled, 2 requires approval, 3 not found.
    int status() const;
    // False with the service's description in `error`.
    bool registerService(std::string* error) const;
    bool unregisterService(std::string* error) const;

    Kind kind() const { return kind_; }
    const std::string& identifier() const { return id_; }
    const std::string& path() const { return path_; }

private:
    friend std::optional<AppService> serviceFor(Kind, const std::string&);
    Kind kind_ = Kind::mainApp;
    std::string id_;   // the key of the registration
    std::string path_; // the copy that registers (Mac spelling)
};

// Absent when the service hands back no object (`simmac loginitems service none`).
std::optional<AppService> mainAppService();
std::optional<AppService> loginItemService(const std::string& identifier);
std::optional<AppService> agentService(const std::string& plistName);
std::optional<AppService> daemonService(const std::string& plistName);
std::optional<AppService> serviceFor(AppService::Kind kind, const std::string& name);

// A protected system folder (a Mac path) read as this process may: absent
// without Full Disk Access, when the folder cannot be listed or any folder
// along it under the system root is a link.
std::optional<std::vector<std::string>> listProtectedFolder(const std::string& macFolder);
// One file of such a folder: a regular file (no link), at most `maxBytes`.
std::optional<std::string> readProtectedFile(const std::string& macFolder, const std::string& name,
                                             size_t maxBytes);

// ---- The simulated Mac's side (simmac, tests) -----------------------------

enum class Disposition { enabled, approval, off };
struct Row {
    std::string bundleID;
    std::string path; // Mac spelling
    Disposition disposition = Disposition::enabled;
    bool registration = false; // the identifier's registration, else a left-over record
};
std::vector<Row> rows();
// Whether a copy is at the row's path (through the system root).
bool copyExists(const std::string& macPath);

// A record another copy made: the identifier's registration when none is
// registered, else one more row.
bool addRecord(const std::string& bundleID, const std::string& macPath, bool enabled);
// As a person removes a row in System Settings: every row of the
// identifier, or only the one at the path; false when none matched.
bool removeRecord(const std::string& bundleID, const std::optional<std::string>& macPath);
// The person's switch in System Settings. Allowing an identifier that was
// switched off also drops its rows whose copy is missing.
bool setAllowed(const std::string& bundleID, bool allowed);
// A new registration is enabled (automatic) or waits for the person.
bool setApprovalRequired(bool required);
bool approvalRequired();

// How the service answers: normal; hang (every answer comes after the
// caller's deadline); refuse (register and unregister fail with `text`);
// notfound (status 3); none (no service object).
enum class Mode { normal, hang, refuse, notfound, none };
struct ServiceScript {
    Mode mode = Mode::normal;
    std::string refusal;
};
bool setServiceScript(const ServiceScript& script);
ServiceScript serviceScript();
inline constexpr double kHangSeconds = 8;

// Writes the database folder from the rows again (every change does).
bool writeDatabase();

// The last problem with login.json or the database, a sentence.
std::string lastProblem();

} // namespace platform::login
