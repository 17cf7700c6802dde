// The record protocol (GET, PUT, the body and its fingerprint, every PUT
// answer) and the upload pipeline behind `backupNow()`.
#include "Orvelline/settingssync/SettingsUpload.hpp"

#include "Orvelline/settingssync/SettingsVault.hpp"

#include <algorithm>
#include <cmath>
#include <limits>


#include "Orvelline/foundation/DoubleText.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Digest.hpp"

namespace orv {
namespace {

using platform::Value;
using platform::ValueDict;

std::optional<int> intOf(const Value* v) {
    if (!v || v->isBool()) return std::nullopt;
    const auto d = v->asDouble();
    if (!d || !std::isfinite(*d) || std::floor(*d) != *d || *d < std::numeric_limits<int>::min() ||
        *d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*d);
}

std::string joinedSorted(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

} // namespace

// ---- The record protocol ----

std::optional<std::string> SettingsVault::recordAddress(const std::string& hub, const std::string& appKey) {
    const auto url = platform::net::Url::parse(hub);
    if (!url || url->scheme != "https" || url->host.empty() || url->hasUserInfo) return std::nullopt;
    std::string base = hub;
    if (base.empty() || base.back() != '/') base += "/";
    return base + "api/settings/" + appKey;
}

void SettingsVault::traceNotHttps() {
    if (notHttpsTraced_) return;
    notHttpsTraced_ = true;
    trace("the account address is not https; nothing sent");
}

SettingsVault::Transport SettingsVault::defaultTransport(std::weak_ptr<SettingsVault> weak) {
    return [weak](const ValueDict& body, const std::string& token, PutDone done) {
        const auto self = weak.lock();
        if (!self) return;
        const auto address = recordAddress(self->config_.hub, self->config_.appKey);
        if (!address) {
            self->traceNotHttps(); // the transport is called on the vault queue
            done(std::nullopt, std::nullopt);
            return;
        }
        platform::net::HttpRequest request;
        request.method = "PUT";
        request.url = *address;
        request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
        request.body = json(Value(body)).value_or("");
        request.timeout = requestTimeout;
        request.maxBodyBytes = maxAnswerBytes;
        platform::net::HttpClient::send(std::move(request), [done = std::move(done)](platform::net::HttpResult r) {
            if (!r.response) return done(std::nullopt, std::nullopt);
            done(int(r.response->status), answeredRevision(r.response->body));
        });
    };
}

SettingsVault::Reader SettingsVault::defaultReader(std::weak_ptr<SettingsVault> weak) {
    return [weak](const std::string& token, std::optional<int> have, GetDone done) {
        const auto self = weak.lock();
        if (!self) return;
        const auto address = recordAddress(self->config_.hub, self->config_.appKey);
        if (!address) {
            self->traceNotHttps();
            done(std::nullopt, std::nullopt);
            return;
        }
        platform::net::HttpRequest request;
        request.url = *address + (have ? "?have=" + std::to_string(*have) : "");
        request.headers = {{"Authorization", "Bearer " + token}};
        request.timeout = requestTimeout;
        request.maxBodyBytes = maxAnswerBytes; // a larger answer ends as no answer
        platform::net::HttpClient::send(std::move(request), [done = std::move(done)](platform::net::HttpResult r) {
            if (!r.response) return done(std::nullopt, std::nullopt);
            done(int(r.response->status), std::move(r.response->body));
        });
    };
}

std::optional<int> SettingsVault::answeredRevision(const std::string& data) {
    const auto v = Value::fromJsonText(data);
    if (!v || !v->asDictionary()) return std::nullopt;
    if (const auto r = intOf(v->find("revision"))) return r;
    if (const Value* account = v->find("account"); account && account->asDictionary())
        return intOf(account->find("revision"));
    return std::nullopt;
}

std::string SettingsVault::fingerprint(const ValueDict& body, const std::string& token) {
    const std::string bytes = json(Value(body)).value_or("") + token;
    return platform::digest::sha256Hex(bytes);
}

std::optional<SettingsVault::Body> SettingsVault::buildBody(const std::string& token) {
    ValueDict body{{"schema_version", Value(config_.schemaVersion)}};
    for (const auto& [scope, field] : {std::pair{SettingsScope::account, "account"}, {SettingsScope::device, "device"}}) {
        const SettingsBlob half = snapshot(scope);
        if (half.empty()) continue;
        if (const auto text = json(Value(half))) body[field] = Value(ValueDict{{"blob", Value(*text)}});
    }
    if (body.size() < 2) return std::nullopt;
    Body out{body, fingerprint(body, token)};
    return out;
}

void SettingsVault::put(ValueDict body, std::string token, bool allowRetry, std::string stamp,
                        std::optional<int> epoch, std::function<void()> onDone, int seq) {
    if (!json(Value(body))) {
        // Never a PUT without a body; the fingerprint stays unsettled.
        trace("put: the body could not be written; nothing sent");
        if (inFlight_ == stamp) inFlight_.reset();
        if (onDone) onDone();
        else runDeferredPulls();
        return;
    }
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    const ValueDict sent = body;
    transport_(sent, token,
               [weak, body = std::move(body), token, allowRetry, stamp = std::move(stamp), epoch,
                onDone = std::move(onDone), seq](std::optional<int> status, std::optional<int> revision) mutable {
                   const auto self = weak.lock();
                   if (!self) return;
                   self->io_->async([weak, body = std::move(body), token = std::move(token), allowRetry,
                                     stamp = std::move(stamp), epoch, onDone = std::move(onDone), seq, status,
                                     revision]() mutable {
                       if (const auto vault = weak.lock())
                           vault->putAnswered(std::move(body), token, allowRetry, stamp, epoch, onDone, seq, status,
                                              revision);
                   });
               });
}

void SettingsVault::putAnswered(ValueDict body, const std::string& token, bool allowRetry, const std::string& stamp,
                                std::optional<int> epoch, const std::function<void()>& onDone, int seq,
                                std::optional<int> status, std::optional<int> revision) {
    const auto done = [&] {
        if (onDone) onDone();
        else runDeferredPulls();
    };
    if (epoch && *epoch != accountEpoch_) { // an answer from before a sign-out
        if (inFlight_ == stamp) inFlight_.reset();
        if (onDone) onDone();
        return;
    }
    const bool hasAccount = body.count("account") > 0;
    if (status == 413 && allowRetry && hasAccount && body.count("device")) {
        trace("put: device half refused (413: too large); sending the account half alone, so the account's device "
              "copy of this Mac stays as it was");
        body.erase("device");
        if (knownRevision_) {
            ValueDict account = *body["account"].asDictionary();
            account["base_revision"] = Value(*knownRevision_);
            body["account"] = Value(std::move(account));
        }
        put(std::move(body), token, false, stamp, epoch, onDone, editSeq_);
        return;
    }
    if (status == 409) {
        if (inFlight_ == stamp) inFlight_.reset();
        knownRevision_.reset();
        accountCopy_.reset();
        lastSettled_.reset();
        conflictStreak_ += 1;
        const double delay = conflictStreak_ <= 3 ? 0.2 * conflictStreak_ : 30.0;
        trace("put: 409, the account moved; reading again in " + doubleDescription(delay) + " s (streak " +
              std::to_string(conflictStreak_) + ")");
        done();
        std::weak_ptr<SettingsVault> weak = weak_from_this();
        io_->asyncAfter(delay, [weak] {
            if (const auto self = weak.lock()) self->backupNow();
        });
        return;
    }
    if (inFlight_ == stamp) inFlight_.reset();
    trace("put: answered " + (status ? std::to_string(*status) : std::string("no response")));
    lastAnswerCode_ = status.value_or(-1);
    {
        // A 4xx the account will not take again is settled below: this body
        // waits for the next change, not for a reconnect. It stays the
        // status until an upload is taken or another body is answered.
        const int c = status.value_or(-1);
        if (c >= 400 && c <= 499 && c != 408 && c != 429) refusedPut_ = c;
        else refusedPut_.reset();
    }
    if (status == 200) {
        lastHeardAt_ = platform::Clock::wall();
        if (hasAccount) {
            lastSentAt_ = lastHeardAt_;
            conflictStreak_ = 0;
            if (revision) knownRevision_ = revision;
            syncTrace().note(SyncTrace::Step::acked, revision, seq);
        }
    }
    publishStatus();
    const int code = status.value_or(-1);
    if (code == 200 || (code >= 400 && code <= 499 && code != 408 && code != 429)) {
        lastSettled_ = stamp;
        if (code == 413) systemLog("[SettingsVault] settings blob refused as too large; local state unchanged");
    } else {
        lastSettled_.reset();
    }
    if (hasAccount) {
        const Value* text = body["account"].find("blob");
        const auto sentText = text ? text->asString() : std::nullopt;
        const auto sentBlob = status == 200 && sentText ? blobFromText(*sentText) : std::nullopt;
        if (sentBlob) {
            SettingsBlob base;
            for (const auto& [key, value] : *sentBlob)
                if (key.rfind(fileKeyPrefix, 0) != 0 && key != ownedKeysField) base[key] = value;
            recordBase(base);
        }
        if (sentBlob && epoch && revision) noteAccountCopy(*revision, sentText, *epoch, token);
        else accountCopy_.reset();
    }
    done();
}

// ---- The upload pipeline ----

void SettingsVault::runBackup(const std::string& token) {
    ++backupRuns_;
    const bool transaction = !config_.fileResolvers.empty();
    if (transaction && transactionActive_) {
        pendingDirty_ = true;
        trace("backup: queued behind an upload in flight");
        return;
    }
    if (const double left = heldUntil_ - platform::Clock::uptime(); left > 0.001) {
        // Held: the backup armed for the hold's end carries this one too.
        if (!backupScheduled_) {
            trace("backup: held for " + std::to_string(int(std::ceil(left))) + " s while the launch settles");
            scheduleBackup();
        }
        return;
    }
    if (platform::Clock::wall() < retryNotBefore_) {
        // Once per back-off: edits while offline would repeat it every second.
        if (backoffTraced_ != retryNotBefore_)
            trace("backup: skipped, read backoff until " +
                  platform::intl::formatDate(retryNotBefore_, "yyyy-MM-dd HH:mm:ss '+0000'",
                                             {"en_US_POSIX@calendar=gregorian", "UTC"}));
        backoffTraced_ = retryNotBefore_;
        return;
    }
    auto built = buildBody(token);
    if (!built) {
        trace("backup: skipped, empty snapshot");
        return;
    }
    if (dedupeEnabled_ && (inFlight_ == built->stamp || alreadySettled(built->stamp, built->body, token))) {
        trace(inFlight_ == built->stamp ? "backup: skipped, same body in flight"
                                        : "backup: skipped, same body already settled");
        pendingSince_.reset();
        return;
    }
    noteWritten(built->stamp);
    if (transaction) {
        transactionActive_ = true;
        ++uploadGeneration_;
        const int epoch = accountEpoch_;
        if (readFreeEnabled_) {
            if (const auto copy = currentCopy(token); copy && (!dryRunEnabled_ || readFreeClean(*copy))) {
                ++readFreeSends_;
                trace("backup: no pre-upload read; the account copy at revision " + std::to_string(copy->revision) +
                      " is current");
                reconcileAndSend(dryRunEnabled_ ? std::nullopt : copy->blob, token, epoch);
                return;
            }
        }
        ++preUploadReads_;
        std::weak_ptr<SettingsVault> weak = weak_from_this();
        reader_(token, std::nullopt,
                [weak, epoch, token](std::optional<int> status, std::optional<std::string> data) mutable {
                    const auto self = weak.lock();
                    if (!self) return;
                    self->io_->async([weak, epoch, token = std::move(token), status, data = std::move(data)] {
                        if (const auto vault = weak.lock()) vault->preUploadReadAnswered(status, data, epoch, token);
                    });
                });
        return;
    }
    ++uploadGeneration_;
    inFlight_ = built->stamp;
    syncTrace().note(SyncTrace::Step::sent, std::nullopt, editSeq_, std::string("edit"));
    const int epoch = accountEpoch_;
    ValueDict body = std::move(built->body);
    if (knownRevision_ && body.count("account")) {
        ValueDict account = *body["account"].asDictionary();
        account["base_revision"] = Value(*knownRevision_);
        body["account"] = Value(std::move(account));
    }
    put(std::move(body), token, true, built->stamp, epoch, {}, editSeq_);
}

void SettingsVault::preUploadReadAnswered(std::optional<int> status, const std::optional<std::string>& data,
                                          int epoch, const std::string& token) {
    if (epoch != accountEpoch_ || !tokenStill(token)) {
        finishTransaction();
        return;
    }
    const auto answer = status == 200 && data ? Value::fromJsonText(*data) : std::nullopt;
    if (!answer || !answer->asDictionary()) {
        accountCopy_.reset();
        lastSettled_.reset();
        trace("backup: pre-upload read failed (" + std::to_string(status.value_or(-1)) + ")");
        readFailed();
        return;
    }
    const ValueDict& dict = *answer->asDictionary();
    retryBackoff_ = 0;
    const Value* account = answer->find("account");
    knownRevision_ = account && account->asDictionary() ? intOf(account->find("revision")).value_or(0) : 0;
    auto half = blob(dict, "account");
    if (!half && account) accountCopy_.reset();
    else noteAccountCopy(*knownRevision_, blobString(dict), epoch, token);
    reconcileAndSend(std::move(half), token, epoch);
}

void SettingsVault::reconcileAndSend(std::optional<SettingsBlob> accountBlob, const std::string& token, int epoch) {
    if (epoch != accountEpoch_ || !tokenStill(token)) {
        finishTransaction();
        return;
    }
    if (accountBlob) {
        if (!accountBase()) {
            // First contact: take the account's values as a pull with no
            // base does, so this Mac's snapshot never replaces them unseen.
            (void)keepReplaced(*accountBlob, "backup");
            (void)applyAccount(*accountBlob);
            runSettingsHooksIfDue();
        } else {
            const SettingsBlob adopted = adoptions(*accountBlob, accountBase(), snapshot(SettingsScope::account));
            if (!adopted.empty()) {
                std::vector<std::string> keys;
                for (const auto& [key, value] : adopted) keys.push_back(key);
                const std::string list = joinedSorted(keys);
                systemLog("[SettingsVault] adopted from the account before uploading: " + list);
                trace("backup: adopted from the account: " + list);
                apply(adopted, SettingsScope::account);
                SettingsBlob base = accountBase().value_or(SettingsBlob{});
                for (const auto& [key, value] : adopted) base[key] = value;
                recordBase(base);
                hooksDue_ = true;
                runSettingsHooksIfDue();
            }
        }
        SettingsBlob resolved;
        for (const auto& [key, value] : *accountBlob)
            if (key.rfind(fileKeyPrefix, 0) == 0 && config_.fileResolvers.count(key.substr(5))) resolved[key] = value;
        if (!resolved.empty() && apply(resolved, SettingsScope::account) > 0) announceResolvedFromAccount();
    }
    auto built = buildBody(token);
    if (!built || alreadySettled(built->stamp, built->body, token)) {
        trace("backup: after the read, nothing new to send");
        finishTransaction();
        return;
    }
    trace("backup: sending" + (lastDeviceDrop_ >= 1 ? " (" + std::to_string(lastDeviceDrop_) +
                                                           " older display setups kept local, device budget)"
                                                     : std::string()));
    inFlight_ = built->stamp;
    syncTrace().note(SyncTrace::Step::sent, std::nullopt, editSeq_, std::string("edit"));
    ValueDict body = std::move(built->body);
    if (knownRevision_ && body.count("account")) {
        ValueDict account = *body["account"].asDictionary();
        account["base_revision"] = Value(*knownRevision_);
        body["account"] = Value(std::move(account));
    }
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    put(std::move(body), token, true, built->stamp, epoch,
        [weak] {
            if (const auto self = weak.lock()) self->finishTransaction();
        },
        editSeq_);
}

void SettingsVault::noteWritten(const std::string& stamp) {
    if (lastWrittenStamp_ == stamp) {
        pendingSince_.reset();
        return;
    }
    lastWrittenStamp_ = stamp;
    editSeq_ += 1;
    syncTrace().note(SyncTrace::Step::written, std::nullopt, editSeq_, std::nullopt, std::nullopt, pendingSince_);
    pendingSince_.reset();
}

void SettingsVault::finishTransaction() {
    transactionActive_ = false;
    if (pendingDirty_) {
        pendingDirty_ = false;
        backupNow();
    }
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    io_->async([weak] {
        if (const auto self = weak.lock()) self->runDeferredPulls();
    });
}

void SettingsVault::readFailed() {
    retryBackoff_ = std::clamp(retryBackoff_ * 2, 60.0, 900.0);
    retryNotBefore_ = platform::Clock::wall() + retryBackoff_;
    transactionActive_ = false;
    pendingDirty_ = false;
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    io_->asyncAfter(retryBackoff_ + 1, [weak] {
        if (const auto self = weak.lock()) self->backupNow();
    });
    runDeferredPulls();
}

} // namespace orv
