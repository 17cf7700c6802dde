// Pulling the account's record and restoring it at sign-in.
#include "Orvelline/settingssync/SettingsPull.hpp"

#include "Orvelline/settingssync/SettingsVault.hpp"

#include <cmath>
#include <limits>

#include "platform/runloop/Clock.hpp"

namespace orv {
namespace {

using platform::Value;
using platform::ValueDict;

std::optional<int> revisionOf(const ValueDict& answer) {
    const auto it = answer.find("account");
    if (it == answer.end() || !it->second.asDictionary()) return std::nullopt;
    const Value* r = it->second.find("revision");
    if (!r || r->isBool()) return std::nullopt;
    const auto d = r->asDouble();
    if (!d || !std::isfinite(*d) || std::floor(*d) != *d || std::fabs(*d) > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*d);
}

// A 200 answer's JSON object; none for anything else.
std::optional<ValueDict> answerObject(std::optional<int> status, const std::optional<std::string>& data) {
    if (status != 200 || !data) return std::nullopt;
    auto v = Value::fromJsonText(*data);
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

} // namespace

void SettingsVault::pullAccount(std::string reason, bool cheap, std::function<void(bool)> done) {
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    io_->async([weak, reason = std::move(reason), cheap, done = std::move(done)]() mutable {
        if (const auto self = weak.lock()) self->startPull(reason, cheap, std::move(done));
    });
}

void SettingsVault::startPull(const std::string& reason, bool cheap, std::function<void(bool)> done) {
    const bool quiet = reason == "check";
    const auto token = syncTokenProvider_();
    if (!token) {
        if (!quiet) trace("pull: skipped, not signed in");
        if (done) done(false);
        return;
    }
    switch (pullGate(pullInFlight_, inFlight_.has_value(), transactionActive_)) {
    case PullGate::busy:
        if (!quiet) trace("pull: skipped, a pull is already out");
        if (done) done(false);
        return;
    case PullGate::wait:
        deferredPulls_.push_back(std::move(done));
        trace("pull: waiting for the upload in flight, runs when it finishes");
        return;
    case PullGate::go: break;
    }
    pullInFlight_ = true;
    const int epoch = accountEpoch_, uploads = uploadGeneration_;
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    reader_(*token, cheap ? knownRevision_ : std::nullopt,
            [weak, reason, done = std::move(done), epoch, uploads, token = *token](
                std::optional<int> status, std::optional<std::string> data) mutable {
                const auto self = weak.lock();
                if (!self) return;
                self->io_->async([weak, reason = std::move(reason), done = std::move(done), epoch, uploads,
                                  token = std::move(token), status, data = std::move(data)]() mutable {
                    if (const auto vault = weak.lock())
                        vault->pullAnswered(reason, std::move(done), epoch, uploads, token, status, data);
                });
            });
}

void SettingsVault::pullAnswered(const std::string& reason, std::function<void(bool)> done, int sentEpoch,
                                 int sentUploads, const std::string& token, std::optional<int> status,
                                 const std::optional<std::string>& data) {
    pullInFlight_ = false;
    const int code = status.value_or(-1);
    const auto call = [&](bool applied) {
        if (done) done(applied);
    };
    if (const auto answer = answerObject(status, data)) {
        const bool sameEpoch = sentEpoch == accountEpoch_;
        if (sameEpoch) {
            lastAnswerCode_ = 200;
            lastHeardAt_ = platform::Clock::wall();
            publishStatus();
        }
        const auto unchanged = answer->find("unchanged");
        const auto hasAccount = answer->count("account") > 0;
        const auto half = blob(*answer, "account");
        if (!pullAnswerUsable(sentEpoch, accountEpoch_, sentUploads, uploadGeneration_, inFlight_.has_value(),
                              transactionActive_)) {
            trace("pull: an upload started while the answer was out; pulling again after it");
            if (sameEpoch) deferredPulls_.push_back(std::move(done));
            else call(false);
        } else if (unchanged != answer->end() && unchanged->second.asBool() == true) {
            setPullFailures(0);
            call(false);
        } else if (!half && hasAccount) {
            // A copy no Mac can read is not "no settings yet": say what it
            // is and change nothing here; the next backup replaces it.
            const auto revision = revisionOf(*answer);
            knownRevision_ = revision.value_or(0);
            accountCopy_.reset();
            lastAnswerCode_ = -2;
            setPullFailures(0);
            publishStatus();
            trace("pull: the account's settings copy could not be read (revision " +
                  std::to_string(revision.value_or(0)) + "); nothing applied here");
            call(false);
        } else if (!half) {
            knownRevision_ = 0;
            setPullFailures(0);
            accountCopy_.reset();
            trace("pull: the account holds no settings yet");
            call(false);
        } else {
            const auto revision = revisionOf(*answer);
            const bool isNew = revision && (!knownRevision_ || *knownRevision_ != *revision);
            if (isNew) syncTrace().note(SyncTrace::Step::learned, revision, std::nullopt, reason);
            if (!accountBase()) (void)keepReplaced(*half, "pull"); // first contact
            const int count = applyAccount(*half);
            if (isNew) {
                syncTrace().note(SyncTrace::Step::stored, revision, std::nullopt, std::nullopt, count > 0);
                if (count > 0) {
                    lastReceivedAt_ = platform::Clock::wall();
                    publishStatus();
                }
            }
            knownRevision_ = revision.value_or(0);
            if (!revision) accountCopy_.reset();
            else noteAccountCopy(*revision, blobString(*answer), sentEpoch, token);
            setPullFailures(0);
            (void)applyOrgLayer(*answer, ownedKeys(half));
            runSettingsHooksIfDue();
            trace("pull: applied the account");
            call(true);
        }
    } else {
        if (sentEpoch == accountEpoch_) {
            setPullFailures(pullFailures_ + 1);
            lastAnswerCode_ = code == 200 ? -2 : code;
            publishStatus();
        }
        trace("pull: the account did not answer (" + std::to_string(code) + ")");
        call(false);
    }
    runDeferredPulls();
}

void SettingsVault::runDeferredPulls() {
    if (deferredPulls_.empty() || pullInFlight_ || inFlight_ || transactionActive_) return;
    auto waiting = std::move(deferredPulls_);
    deferredPulls_.clear();
    startPull("poll", false, [waiting = std::move(waiting)](bool applied) {
        for (const auto& done : waiting)
            if (done) done(applied);
    });
}

void SettingsVault::restoreOnSignIn(std::function<void(RestoreOutcome)> done) {
    const auto token = syncTokenProvider_();
    const auto report = [](const std::function<void(RestoreOutcome)>& d, RestoreOutcome::Kind kind, int n = 0) {
        if (d) d(RestoreOutcome{kind, n});
    };
    if (!token) return report(done, RestoreOutcome::Kind::notSignedIn);
    std::weak_ptr<SettingsVault> weak = weak_from_this();
    io_->async([weak, token = *token, done = std::move(done), report]() mutable {
        const auto self = weak.lock();
        if (!self) return;
        const auto handOver = [report](SettingsVault& v, std::function<void(RestoreOutcome)> d) {
            v.startPull("restore", false, [d = std::move(d), report](bool) {
                report(d, RestoreOutcome::Kind::unanswered);
            });
        };
        if (self->inFlight_ || self->transactionActive_) {
            self->trace("restore: an upload is out; the live pull takes over");
            handOver(*self, std::move(done));
            return;
        }
        const int epoch = self->accountEpoch_, uploads = self->uploadGeneration_;
        self->reader_(token, std::nullopt,
                      [weak, token, done = std::move(done), epoch, uploads, report, handOver](
                          std::optional<int> status, std::optional<std::string> data) mutable {
                          const auto vault = weak.lock();
                          if (!vault) return;
                          auto answer = answerObject(status, data);
                          if (!answer) return report(done, RestoreOutcome::Kind::unanswered);
                          vault->io_->async([weak, token, done = std::move(done), epoch, uploads, report, handOver,
                                             answer = std::move(*answer)]() mutable {
                              const auto v = weak.lock();
                              if (!v) return;
                              if (epoch != v->accountEpoch_ || !v->tokenStill(token)) {
                                  v->trace("restore: signed out or switched while the read was out; nothing applied");
                                  return report(done, RestoreOutcome::Kind::notSignedIn);
                              }
                              if (uploads != v->uploadGeneration_ || v->inFlight_ || v->transactionActive_) {
                                  v->trace("restore: an upload started while the read was out; the live pull takes over");
                                  handOver(*v, std::move(done));
                                  return;
                              }
                              v->restoreAnswered(std::move(done), epoch, uploads, token, answer);
                          });
                      });
    });
}

void SettingsVault::restoreAnswered(std::function<void(RestoreOutcome)> done, int epoch, int, const std::string& token,
                                    const ValueDict& answer) {
    const auto revision = revisionOf(answer);
    knownRevision_ = revision.value_or(0);
    const auto half = blob(answer, "account");
    int total = 0;
    if (!half && answer.count("account")) {
        accountCopy_.reset();
        lastAnswerCode_ = -2;
        publishStatus();
        trace("restore: the account's settings copy could not be read (revision " +
              std::to_string(revision.value_or(0)) + "); nothing applied here");
    } else {
        noteAccountCopy(*knownRevision_, blobString(answer), epoch, token);
        if (half) {
            (void)keepReplaced(*half, "restore");
            total = applyAccount(*half);
        }
    }
    const OrgOutcome org = applyOrgLayer(answer, ownedKeys(half));
    if (org.kind == OrgOutcome::Kind::applied) total += org.keys;
    if (const auto device = blob(answer, "device")) total += apply(*device, SettingsScope::device);
    systemLog("[SettingsVault] team layer: " + org.description());
    runSettingsHooksIfDue();
    if (total < 1) {
        backupNow(); // this Mac's settings seed the account
        if (done) done(RestoreOutcome{RestoreOutcome::Kind::empty, 0});
        return;
    }
    systemLog("[SettingsVault] restored " + std::to_string(total) + " values from the account");
    if (done) done(RestoreOutcome{RestoreOutcome::Kind::restored, total});
}

} // namespace orv
