#include "Orvelline/settingssync/SettingsVault.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>


#include "Orvelline/account/AccountGate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Digest.hpp"

namespace orv {
namespace {

std::string isoSecondsUTC(double wall) {
    const std::time_t t = std::time_t(std::floor(wall));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

} // namespace

std::shared_ptr<SettingsVault> SettingsVault::create(SettingsVaultConfig config, TokenProvider syncToken,
                                                     Transport transport, Reader reader) {
    if (!syncToken) return nullptr;
    std::shared_ptr<SettingsVault> vault(
        new SettingsVault(std::move(config), std::move(syncToken), std::move(transport), std::move(reader)));
    std::weak_ptr<SettingsVault> weak = vault;
    if (!vault->transport_) vault->transport_ = defaultTransport(weak);
    if (!vault->reader_) vault->reader_ = defaultReader(weak);
    return vault;
}

std::shared_ptr<SettingsVault> SettingsVault::shared() {
    static const std::shared_ptr<SettingsVault> vault =
        create(SettingsVaultConfig::orvelline(), [] { return AccountGate::syncToken(); });
    return vault;
}

SettingsVault::SettingsVault(SettingsVaultConfig config, TokenProvider syncToken, Transport transport, Reader reader)
    : config_(std::move(config)), syncTokenProvider_(std::move(syncToken)), transport_(std::move(transport)),
      reader_(std::move(reader)),
      io_(std::make_unique<platform::SerialQueue>(queueLabel, platform::QoS::Utility)) {}

SettingsVault::~SettingsVault() {
    if (observer_) platform::Defaults::removeChangeObserver(observer_);
}

std::string SettingsVault::tokenMark(const std::string& token) {
    return platform::digest::hex(platform::digest::sha256(token).substr(0, 12));
}

bool SettingsVault::copyUsable(std::optional<int> copyRevision, std::optional<int> copyEpoch,
                               const std::optional<std::string>& copyToken, std::optional<int> known, int epoch,
                               const std::string& token) {
    return copyRevision && copyEpoch && copyToken && known && *copyRevision == *known && *copyEpoch == epoch &&
           *copyToken == token;
}

PullGate SettingsVault::pullGate(bool pullInFlight, bool uploadOut, bool transaction) {
    if (pullInFlight) return PullGate::busy;
    return transaction || uploadOut ? PullGate::wait : PullGate::go;
}

bool SettingsVault::pullAnswerUsable(int sentEpoch, int epoch, int sentUploads, int uploads, bool uploadOut,
                                     bool transaction) {
    return sentEpoch == epoch && sentUploads == uploads && !uploadOut && !transaction;
}

void SettingsVault::noteAccountCopy(int revision, const std::optional<std::string>& text, int epoch,
                                    const std::string& token) {
    std::optional<SettingsBlob> parsed;
    if (text) {
        parsed = blobFromText(*text);
        if (!parsed) {
            accountCopy_.reset();
            return;
        }
    }
    const auto now = syncTokenProvider_();
    if (epoch == accountEpoch_ && now && *now == token)
        accountCopy_ = AccountCopy{revision, epoch, tokenMark(token), std::move(parsed), text};
    else
        accountCopy_.reset();
}

std::optional<AccountCopy> SettingsVault::currentCopy(const std::string& token) const {
    if (!accountCopy_) return std::nullopt;
    if (!copyUsable(accountCopy_->revision, accountCopy_->epoch, accountCopy_->token, knownRevision_, accountEpoch_,
                    tokenMark(token)))
        return std::nullopt;
    return accountCopy_;
}

bool SettingsVault::alreadySettled(const std::string& stamp, const platform::ValueDict& body, const std::string& token) {
    if (!dedupeEnabled_ || !lastSettled_ || *lastSettled_ != stamp) return false;
    const auto account = body.find("account");
    const platform::Value* text = account == body.end() ? nullptr : account->second.find("blob");
    if (!text || !text->asString()) return true;
    const auto copy = currentCopy(token);
    if (!copy) return true;
    const auto sent = blobFromText(*text->asString());
    if (!sent) return true;
    return settingsAgree(*sent, copy->blob.value_or(SettingsBlob{}),
                         [this](const std::string& key) { return agreementDeclared(key); });
}

void SettingsVault::scheduleBackup() {
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    io_->async([weak] {
        const auto self = weak.lock();
        if (!self || self->backupScheduled_) return; // the armed backup carries this change too
        if (!self->syncTokenProvider_()) return;     // nothing is armed while signed out
        self->backupScheduled_ = true;
        if (!self->pendingSince_) self->pendingSince_ = platform::Clock::wall();
        const double delay = std::max(1.0, self->heldUntil_ - platform::Clock::uptime());
        self->io_->asyncAfter(delay, [self] {
            self->backupScheduled_ = false;
            self->backupNow();
        });
    });
}

void SettingsVault::holdBackupsFor(double seconds) {
    const double until = platform::Clock::uptime() + seconds;
    io_->async([self = shared_from_this(), until] { self->heldUntil_ = std::max(self->heldUntil_, until); });
}

void SettingsVault::backupNow() {
    auto token = syncTokenProvider_();
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    io_->async([weak, token = std::move(token)] {
        const auto self = weak.lock();
        if (!self) return;
        if (!token) {
            self->trace("backup: skipped, no sync token");
            return;
        }
        self->runBackup(*token);
    });
}

void SettingsVault::startObserving() {
    if (observer_) return;
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    observer_ = platform::Defaults::addChangeObserver([weak](platform::Defaults*) {
        if (const auto self = weak.lock()) self->scheduleBackup();
    });
}

void SettingsVault::invalidateAccount() {
    auto self = shared_from_this();
    io_->async([self] {
        self->accountEpoch_ += 1;
        self->pendingDirty_ = false;
        self->lastSettled_.reset();
        self->knownRevision_.reset();
        self->accountCopy_.reset();
        self->pendingSince_.reset();
        self->lastWrittenStamp_.reset();
        self->lastAnswerCode_.reset();
        self->refusedPut_.reset();
        self->lastHeardAt_.reset();
        self->lastSentAt_.reset();
        self->lastReceivedAt_.reset();
        self->conflictStreak_ = 0;
        self->publishStatus();
        self->retryBackoff_ = 0;
        self->retryNotBefore_ = -1e300;
    });
}

void SettingsVault::onVaultQueue(std::function<void()> block) { io_->async(std::move(block)); }

int SettingsVault::currentPullFailures() const {
    std::lock_guard lk(failuresLock_);
    return failuresMirror_;
}

void SettingsVault::setPullFailures(int count) {
    pullFailures_ = count;
    std::lock_guard lk(failuresLock_);
    failuresMirror_ = count;
}

void SettingsVault::trace(const std::string& message) {
    const std::string file = path(traceFile);
    std::vector<std::string> lines;
    const auto read = platform::fs::readOwnFile(file, platform::fs::kMaxLogFileBytes);
    if (read.ok()) {
        size_t at = 0;
        while (at < read.bytes.size()) {
            const size_t nl = std::min(read.bytes.find('\n', at), read.bytes.size());
            if (nl > at) lines.push_back(read.bytes.substr(at, nl - at));
            at = nl + 1;
        }
    }
    lines.push_back(isoSecondsUTC(platform::Clock::wall()) + " " + message);
    const size_t from = lines.size() > traceLines ? lines.size() - traceLines : 0;
    std::string text;
    for (size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
    // A diagnostic log written several times per backup: replaced whole, but
    // not flushed to the disk each time (that wait was most of a backup).
    (void)platform::fs::writeAtomic(file, text, 0600, platform::fs::Durability::ReplacedOnly);
}

SyncTrace& SettingsVault::syncTrace() {
    if (!syncTrace_) syncTrace_ = std::make_unique<SyncTrace>(path(SyncTrace::fileName), config_.appKey);
    return *syncTrace_;
}

bool SettingsVault::tokenStill(const std::string& token) const {
    const auto now = syncTokenProvider_();
    return now && *now == token;
}

platform::Defaults& SettingsVault::store() const { return defaults_ ? *defaults_ : platform::Defaults::standard(); }

bool SettingsVault::firstSyncPending(std::optional<int> known, std::optional<double> heard) { return !known && !heard; }

SyncHealth SettingsVault::health(bool signedIn, std::optional<int> code, std::optional<double> heard,
                                 std::optional<double> sent, std::optional<double> received, bool firstPending,
                                 bool changeRefused) {
    if (!signedIn) return SyncHealth::signedOut();
    SyncHealth h;
    h.state = SyncHealth::State::unknown;
    h.syncOn = true;
    h.lastCheck = heard;
    h.firstSyncPending = firstPending;
    h.lastSent = sent;
    h.lastReceived = received;
    if (!code) return h;
    if (*code == -2) {
        h.state = SyncHealth::State::offline;
        h.error = "the account's answer could not be read";
    } else if (*code == 401) {
        h.state = SyncHealth::State::expired;
        h.error = "the account refused this Mac's sign-in";
    } else if (*code == 200) {
        h.state = SyncHealth::State::signedIn;
    } else if (*code > 0) {
        h.state = SyncHealth::State::offline;
        h.error = "the account answered " + std::to_string(*code);
        h.changeRefused = changeRefused;
    } else {
        h.state = SyncHealth::State::offline;
        h.error = "the account did not answer";
    }
    return h;
}

SyncHealth SettingsVault::currentHealth(bool signedIn) const {
    // A refused change stays shown over later pull answers (an expired
    // sign-in aside): no pull sends it, so none settles it.
    const bool refused = refusedPut_ && lastAnswerCode_ != 401;
    return health(signedIn, refused ? refusedPut_ : lastAnswerCode_, lastHeardAt_, lastSentAt_, lastReceivedAt_,
                  firstSyncPending(knownRevision_, lastHeardAt_), refused);
}

SyncStatus SettingsVault::syncStatus(bool signedIn, double wait) {
    // The box outlives a caller that gave up; a late result still lands in
    // `lastStatus_` for the next call.
    struct StatusBox {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<SyncStatus> value;
    };
    const auto box = std::make_shared<StatusBox>();
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    io_->async([weak, box, signedIn] {
        const auto self = weak.lock();
        if (!self) return;
        const SyncStatus status{self->accountEpoch_, self->currentHealth(signedIn)};
        {
            std::lock_guard lk(self->statusLock_);
            self->lastStatus_ = status;
        }
        std::lock_guard lk(box->mu);
        box->value = status;
        box->cv.notify_all();
    });
    {
        std::unique_lock lk(box->mu);
        if (box->cv.wait_for(lk, std::chrono::duration<double>(std::max(0.0, wait)), [&] { return box->value.has_value(); }))
            return *box->value;
    }
    std::lock_guard lk(statusLock_);
    if (lastStatus_) return *lastStatus_;
    if (!signedIn) return SyncStatus{-1, SyncHealth::signedOut()};
    SyncHealth pending;
    pending.state = SyncHealth::State::unknown;
    pending.syncOn = true;
    pending.firstSyncPending = true;
    return SyncStatus{-1, pending};
}

void SettingsVault::publishStatus() {
    const auto bytes = syncHealthJSON(currentHealth(syncTokenProvider_().has_value()));
    if (!bytes || lastStatusData_ == bytes) return;
    lastStatusData_ = bytes;
    (void)writeSupportFile(statusFile, *bytes);
}

void SettingsVault::systemLog(const std::string& line) { platform::host::systemLog(line); }

bool SettingsVault::isSyncing() const { return syncTokenProvider_().has_value(); }

std::optional<std::string> SettingsVault::tokenForSelfTest() const { return syncTokenProvider_(); }

void SettingsVault::drainForSelfTest() {
    if (io_->isCurrent()) {
        // A wait for the queue from the queue itself would never end.
        platform::host::systemLog("[SettingsVault] drainForSelfTest called on the vault queue");
        std::abort();
    }
    io_->sync([] {});
}

void SettingsVault::wrapNetwork(const std::function<Reader(Reader)>& reader,
                                const std::function<Transport(Transport)>& transport) {
    reader_ = reader(std::move(reader_));
    transport_ = transport(std::move(transport_));
}

void SettingsVault::flushTrace() {
    SyncTrace* steps = nullptr;
    io_->sync([&] { steps = &syncTrace(); });
    steps->flush();
}

bool SettingsVault::isDeclaredForSelfTest(const std::string& key) const {
    if (config_.declaredDefaults.count(key)) return true;
    for (const auto& p : config_.declaredDefaultsPatterns)
        if (key.rfind(p.prefix, 0) == 0) return true;
    return false;
}

} // namespace orv
