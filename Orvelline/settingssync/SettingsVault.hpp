#pragma once
// The settings vault: backs up this Mac's declared preferences and support
// files to the person's settings record at the account service and merges
// what other Macs sent against a stored base. All mutable state belongs to
// the vault queue; the pull-failure count has a mirror under its own lock
// for readers on other threads. A vault is held by a shared pointer; work it
// queues holds it weakly unless it must run.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/settingssync/SettingsMerge.hpp"
#include "Orvelline/settingssync/SettingsPull.hpp"
#include "Orvelline/settingssync/SettingsSnapshot.hpp"
#include "Orvelline/settingssync/SettingsUpload.hpp"
#include "Orvelline/settingssync/SettingsVaultConfig.hpp"
#include "Orvelline/settingssync/SyncHealth.hpp"
#include "Orvelline/settingssync/SyncTrace.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/runloop/Queue.hpp"

namespace platform {
class Defaults;
}

namespace orv {

// A status and the account epoch it was computed under; epoch -1 when none
// was computed yet.
struct SyncStatus {
    int epoch = -1;
    SyncHealth health;
    bool operator==(const SyncStatus&) const = default;
};

class SettingsVaultTestAccess;

class SettingsVault : public std::enable_shared_from_this<SettingsVault> {
public:
    using TokenProvider = std::function<std::optional<std::string>()>;
    using PutDone = std::function<void(std::optional<int> status, std::optional<int> revision)>;
    using Transport = std::function<void(const platform::ValueDict& body, const std::string& token, PutDone done)>;
    using GetDone = std::function<void(std::optional<int> status, std::optional<std::string> data)>;
    using Reader = std::function<void(const std::string& token, std::optional<int> have, GetDone done)>;

    static constexpr const char* ownedKeysField = "owned_keys";
    static constexpr const char* fileKeyPrefix = "file:";
    static constexpr const char* baseFile = ".account-merge-base.json";
    static constexpr const char* traceFile = ".sync-trace.log";
    static constexpr const char* statusFile = ".sync-status.json";
    static constexpr const char* queueLabel = "com.zentrova.orvelline.settings-vault";
    static constexpr const char* resolvedFromAccount = "Orvelline.settingsResolvedFromAccount";
    static constexpr size_t deviceFileBudget = 200000;
    static constexpr size_t traceLines = 300;
    static constexpr size_t keptReplacedFolders = 10;
    // A launch's items take their seats, its restore lands and the post-boot
    // restore pass (45 s) moves items within this.
    static constexpr double launchSettleSeconds = 60;

    static constexpr size_t maxAnswerBytes = size_t(4) << 20;
    static constexpr double requestTimeout = 20;

    // The product's vault: its configuration, `AccountGate::syncToken()`
    // and the default GET and PUT. Created on first use.
    static std::shared_ptr<SettingsVault> shared();
    // An empty transport or reader is the default PUT or GET of the record
    // at `config.hub` + "api/settings/" + `config.appKey`.
    static std::shared_ptr<SettingsVault> create(SettingsVaultConfig config, TokenProvider syncToken,
                                                 Transport transport = {}, Reader reader = {});
    // The settings record's address, none when the hub is not an https
    // address with a host.
    static std::optional<std::string> recordAddress(const std::string& hub, const std::string& appKey);
    ~SettingsVault();
    SettingsVault(const SettingsVault&) = delete;
    SettingsVault& operator=(const SettingsVault&) = delete;

    const SettingsVaultConfig& config() const { return config_; }

    // ---- Snapshot and value encoding (vault queue) ----
    SettingsBlob snapshot(SettingsScope scope);
    static std::optional<platform::Value> encodeValue(const platform::Value& value);
    static std::optional<platform::Value> decodeValue(const platform::Value& value);
    std::optional<platform::Value> readJSON(const std::string& name) const;
    std::optional<SettingsScope> scope(const std::string& fileName) const;
    std::optional<SettingsScope> scopeOfKey(const std::string& key) const;
    static std::optional<SettingsBlob> blob(const platform::ValueDict& answer, const std::string& field);
    static std::optional<std::string> blobString(const platform::ValueDict& answer);
    static std::optional<SettingsBlob> blobFromText(const std::string& text);
    static std::set<std::string> ownedKeys(const std::optional<SettingsBlob>& blob);
    // The one writer of blobs, files and the base: sorted keys, no added
    // whitespace, shortest round-trip numbers; none when it cannot be written.
    static std::optional<std::string> json(const platform::Value& value);

    // ---- Merging and applying (vault queue) ----
    static bool same(const std::optional<platform::Value>& a, const std::optional<platform::Value>& b);
    static SettingsBlob adoptions(const SettingsBlob& remote, const std::optional<SettingsBlob>& base,
                                  const SettingsBlob& local);
    struct PullPlan {
        SettingsBlob apply;
        std::set<std::string> keep;
    };
    static PullPlan pullPlan(const SettingsBlob& remote, const std::optional<SettingsBlob>& base,
                             const SettingsBlob& local);
    static bool settingsAgree(const SettingsBlob& a, const SettingsBlob& b,
                              const std::function<bool(const std::string&)>& declared);
    // The agreement predicate of the dedupe check.
    bool agreementDeclared(const std::string& key) const;
    const std::optional<SettingsBlob>& accountBase();
    void recordBase(const SettingsBlob& blob);
    bool readFreeClean(const AccountCopy& copy);
    int applyAccount(const SettingsBlob& remote);
    int apply(const SettingsBlob& blob, SettingsScope scope);
    static std::string asidePath(const std::string& path, double now);
    OrgOutcome applyOrgLayer(const platform::ValueDict& answer, const std::set<std::string>& ownedKeys);
    static void announceResolvedFromAccount();

    // ---- The record protocol (vault queue) ----
    struct Body {
        platform::ValueDict body;
        std::string stamp; // its fingerprint
    };
    std::optional<Body> buildBody(const std::string& token);
    // SHA-256 of the body's sorted JSON and the token, in hex. Never logged.
    static std::string fingerprint(const platform::ValueDict& body, const std::string& token);
    // The revision a PUT answer names: "revision", else "account"."revision".
    static std::optional<int> answeredRevision(const std::string& data);

    // ---- Pulls and restores ----
    void pullAccount(std::string reason = "pull", bool cheap = false, std::function<void(bool)> done = {});
    void runDeferredPulls(); // vault queue
    void restoreOnSignIn(std::function<void(RestoreOutcome)> done = {});

    // ---- Sync status ----
    // The status of these facts: an answer code (an HTTP status; -1 no
    // answer; -2 an unreadable 200), the last heard, sent and received
    // times. `changeRefused`: the code came from a PUT answer that is final.
    static SyncHealth health(bool signedIn, std::optional<int> code, std::optional<double> heard,
                             std::optional<double> sent, std::optional<double> received, bool firstPending,
                             bool changeRefused = false);
    static bool firstSyncPending(std::optional<int> known, std::optional<double> heard);
    // Any thread: waits at most `wait` seconds for the vault queue, else the
    // last status computed (epoch -1 and a pending status before any).
    SyncStatus syncStatus(bool signedIn, double wait = 0.05);
    SyncHealth syncHealth(bool signedIn) { return syncStatus(signedIn).health; }

    // ---- Self tests (command line; exit codes) ----
    static int dedupeSelfTest();
    static int readFreeSelfTest();

    // ---- Engine ----
    void scheduleBackup();
    void backupNow();
    // Holds every upload for `seconds` from now, then sends one backup that
    // carries all that changed meanwhile: a launch writes its items' seats
    // and the restore's values over its first seconds, one upload each
    // otherwise.
    void holdBackupsFor(double seconds);
    void startObserving();
    void invalidateAccount();
    void onVaultQueue(std::function<void()> block);
    int currentPullFailures() const;
    void trace(const std::string& message); // vault queue
    SyncTrace& syncTrace();                 // vault queue
    bool isSyncing() const;
    std::optional<std::string> tokenForSelfTest() const;
    void drainForSelfTest();
    // Wraps the record's reader and transport; only before any work is
    // queued (the probe checks every answer it reads).
    void wrapNetwork(const std::function<Reader(Reader)>& reader, const std::function<Transport(Transport)>& transport);
    // Waits for the step trace's queued lines; never from the vault queue.
    void flushTrace();
    bool isDeclaredForSelfTest(const std::string& key) const;
    static std::string tokenMark(const std::string& token);
    static bool copyUsable(std::optional<int> copyRevision, std::optional<int> copyEpoch,
                           const std::optional<std::string>& copyToken, std::optional<int> known, int epoch,
                           const std::string& token);
    // The pure pull rules: `busy` while a pull is out, `wait` behind an
    // upload or a transaction, else `go`; an answer is usable only when
    // neither the epoch nor the upload count moved and nothing is sending.
    static PullGate pullGate(bool pullInFlight, bool uploadOut, bool transaction);
    static bool pullAnswerUsable(int sentEpoch, int epoch, int sentUploads, int uploads, bool uploadOut,
                                 bool transaction);

private:
    friend class SettingsVaultTestAccess;
    SettingsVault(SettingsVaultConfig config, TokenProvider syncToken, Transport transport, Reader reader);

    void noteAccountCopy(int revision, const std::optional<std::string>& blobString, int epoch,
                         const std::string& token);
    std::optional<AccountCopy> currentCopy(const std::string& token) const;
    bool alreadySettled(const std::string& stamp, const platform::ValueDict& body, const std::string& token);
    void runBackup(const std::string& token); // vault queue
    void put(platform::ValueDict body, std::string token, bool allowRetry, std::string stamp,
             std::optional<int> epoch, std::function<void()> onDone, int seq);
    void putAnswered(platform::ValueDict body, const std::string& token, bool allowRetry, const std::string& stamp,
                     std::optional<int> epoch, const std::function<void()>& onDone, int seq,
                     std::optional<int> status, std::optional<int> revision);
    void preUploadReadAnswered(std::optional<int> status, const std::optional<std::string>& data, int epoch,
                               const std::string& token);
    void reconcileAndSend(std::optional<SettingsBlob> accountBlob, const std::string& token, int epoch);
    void noteWritten(const std::string& stamp);
    void finishTransaction();
    void readFailed();
    void startPull(const std::string& reason, bool cheap, std::function<void(bool)> done);
    void pullAnswered(const std::string& reason, std::function<void(bool)> done, int sentEpoch, int sentUploads,
                      const std::string& token, std::optional<int> status, const std::optional<std::string>& data);
    void restoreAnswered(std::function<void(RestoreOutcome)> done, int sentEpoch, int sentUploads,
                         const std::string& token, const platform::ValueDict& answer);
    bool tokenStill(const std::string& token) const;
    void publishStatus(); // vault queue
    SyncHealth currentHealth(bool signedIn) const; // vault queue
    platform::Defaults& store() const;
    static void systemLog(const std::string& line);
    // The dated folder this Mac's replaced values were kept in; none when
    // nothing would be replaced. `kind`: "restore", "pull" or "backup".
    std::optional<std::string> keepReplaced(const SettingsBlob& remote, const std::string& kind);
    static Transport defaultTransport(std::weak_ptr<SettingsVault> vault);
    static Reader defaultReader(std::weak_ptr<SettingsVault> vault);
    void traceNotHttps(); // vault queue, once
    void setPullFailures(int count);
    bool writeSupportFile(const std::string& name, const std::string& bytes);
    bool moveAside(const std::string& name, const std::string& kind, int& kept);
    // The pull plan of the account's half against the base and this Mac,
    // account files merged by no resolver included.
    PullPlan accountPlan(const SettingsBlob& remote);
    // Keeps the newest `keptReplacedFolders` "before-account-*" folders.
    void pruneReplacedFolders();
    // Posts the settings hooks once when an apply since the last call changed
    // a value (or held back this Mac's unsent ones).
    void runSettingsHooksIfDue();
    std::string path(const std::string& name) const { return config_.supportDir + "/" + name; }

    const SettingsVaultConfig config_;
    const TokenProvider syncTokenProvider_;
    Transport transport_; // set once in `create`
    Reader reader_;
    std::unique_ptr<platform::SerialQueue> io_;
    mutable std::mutex failuresLock_;

    // vault queue
    bool backupScheduled_ = false;
    double heldUntil_ = -1e300; // uptime; uploads wait for it
    std::optional<AccountCopy> accountCopy_;
    bool readFreeEnabled_ = true;
    bool dryRunEnabled_ = true;
    int preUploadReads_ = 0;
    int readFreeSends_ = 0;
    std::optional<std::string> lastSettled_;
    std::optional<std::string> inFlight_;
    std::optional<int> knownRevision_;
    int editSeq_ = 0;
    std::optional<double> pendingSince_;
    std::optional<std::string> lastWrittenStamp_;
    int conflictStreak_ = 0;
    int pullFailures_ = 0;
    int failuresMirror_ = 0; // failuresLock_
    std::optional<int> lastAnswerCode_;
    std::optional<double> lastHeardAt_, lastSentAt_, lastReceivedAt_;
    bool baseLoaded_ = false;
    std::optional<SettingsBlob> accountBase_;
    int lastDeviceDrop_ = 0;
    int uploadGeneration_ = 0;
    std::vector<std::function<void(bool)>> deferredPulls_;
    bool pullInFlight_ = false;
    int accountEpoch_ = 0;
    bool transactionActive_ = false;
    bool pendingDirty_ = false;
    double retryBackoff_ = 0;
    double retryNotBefore_ = -1e300;
    double backoffTraced_ = -1e300; // the back-off whose skip was traced
    bool dedupeEnabled_ = true;
    int backupRuns_ = 0;
    std::unique_ptr<SyncTrace> syncTrace_;
    bool notHttpsTraced_ = false;
    bool hooksDue_ = false;

    std::optional<int> refusedPut_; // the last PUT answer, when final (4xx but 408, 429)
    std::optional<std::string> lastStatusData_;
    mutable std::mutex statusLock_;
    std::optional<SyncStatus> lastStatus_; // statusLock_

    platform::Defaults* defaults_ = nullptr; // set before any work; null: the standard store
    uint64_t observer_ = 0; // main thread at launch
};

} // namespace orv
