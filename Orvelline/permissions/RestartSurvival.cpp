#include "Orvelline/permissions/RestartSurvival.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/StaleRestarts.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::QVPermissionWizard::RestartSurvival {

namespace {

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

std::string joinedSorted(const std::set<std::string>& ids) {
    return joined(std::vector<std::string>(ids.begin(), ids.end()));
}

// A count written by hand may be anything: only a finite number in range.
std::optional<int> countFrom(double n) {
    if (!std::isfinite(n) || n < double(std::numeric_limits<int>::min()) || n > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(n);
}

} // namespace

std::string pendingKey() { return "QVPermissionWizard.restartPending." + product.slug; }
std::string failuresKey() { return "QVPermissionWizard.restartDidNotHoldAt." + product.slug; }
std::string legacyKey() { return "QVPermissionWizard.restartDidNotHold." + product.slug; }

double delay(int afterFailures) {
    const int k = std::min(afterFailures > 1 ? afterFailures : 1, int(backoff.size()));
    return backoff[size_t(k - 1)];
}

std::set<std::string> blocked(const Record& record, double now) {
    std::set<std::string> out;
    for (const auto& [id, f] : record)
        if (now - f.at < delay(f.count)) out.insert(id);
    return out;
}

std::set<std::string> didNotHold(double now) { return blocked(failures(), now); }

std::optional<double> nextRetry(const Record& record, const std::vector<std::string>& ids) {
    std::optional<double> latest;
    for (const auto& id : ids) {
        auto f = record.find(id);
        if (f == record.end()) continue;
        const double due = f->second.at + delay(f->second.count);
        if (!latest || due > *latest) latest = due;
    }
    return latest;
}

Record afterFailure(Record record, const std::set<std::string>& failed, bool early, double now) {
    if (early) return record;
    for (const auto& id : failed) {
        auto& f = record[id];
        f.count += 1;
        f.at = now;
    }
    return record;
}

std::set<std::string> remaining(std::set<std::string> didNotHold, const std::vector<std::string>& heldIDs) {
    for (const auto& id : heldIDs) didNotHold.erase(id);
    return didNotHold;
}

std::set<std::string> outcome(const std::vector<std::string>& pending, const std::vector<std::string>& stillOutstanding) {
    std::set<std::string> out;
    for (const auto& id : pending)
        if (std::find(stillOutstanding.begin(), stillOutstanding.end(), id) != stillOutstanding.end()) out.insert(id);
    return out;
}

Record failures() {
    auto& store = qvStore();
    Record record;
    if (auto legacy = store.getStringArray(legacyKey()))
        for (const auto& id : *legacy) record[id] = Failure{1, 0};
    if (auto dict = store.getDictionary(failuresKey())) {
        for (const auto& [id, value] : *dict) {
            const auto* pair = value.asArray();
            if (!pair || pair->size() != 2) continue;
            const auto count = (*pair)[0].asDouble();
            const auto at = (*pair)[1].asDouble();
            if (!count || !at) continue;
            const auto n = countFrom(*count);
            if (!n || !std::isfinite(*at)) continue;
            record[id] = Failure{*n, *at};
        }
    }
    return record;
}

void store(const Record& record) {
    if (record.empty()) {
        qvStore().setMany({{legacyKey(), std::nullopt}, {failuresKey(), std::nullopt}});
        return;
    }
    platform::ValueDict dict;
    for (const auto& [id, f] : record)
        dict[id] = platform::Value(platform::ValueArray{platform::Value(int64_t(f.count)), platform::Value(f.at)});
    qvStore().setMany({{legacyKey(), std::nullopt}, {failuresKey(), platform::Value(std::move(dict))}});
}

void recordPending(const std::vector<std::string>& ids, bool early, double now) {
    platform::ValueArray list;
    for (const auto& id : ids) list.emplace_back(id);
    qvStore().set(pendingKey(), platform::Value(platform::ValueDict{
                                    {"ids", platform::Value(std::move(list))},
                                    {"at", platform::Value(now)},
                                    {"early", platform::Value(early)},
                                }));
}

void clearPending() { qvStore().remove(pendingKey()); }

void settle(const std::vector<std::string>& stillOutstanding, double now) {
    auto& s = qvStore();
    const auto pending = s.getDictionary(pendingKey());
    if (!pending) return;
    s.remove(pendingKey()); // judged at most once

    const auto idsAt = pending->find("ids");
    const auto atAt = pending->find("at");
    if (idsAt == pending->end() || atAt == pending->end()) return;
    const auto ids = idsAt->second.asStringArray();
    const auto at = atAt->second.asDouble();
    if (!ids || !at) return;
    if (now - *at >= window) return; // too late to judge
    const auto earlyAt = pending->find("early");
    const bool early = earlyAt != pending->end() && earlyAt->second.asBool().value_or(false);

    const auto failed = outcome(*ids, stillOutstanding);
    if (failed.empty()) {
        emitDecision("wizard: the restart for " + joined(*ids) + " held");
        return;
    }
    if (early) {
        emitDecision("wizard: the restart for " + joinedSorted(failed) +
                     " came back off, but it was made while the login was still settling, so it does not count; the "
                     "next fresh-copy check that reads it held restarts again");
        return;
    }
    const Record record = afterFailure(failures(), failed, false, now);
    store(record);
    int n = 0;
    for (const auto& id : failed) n = std::max(n, record.at(id).count);
    const double until = nextRetry(record, std::vector<std::string>(failed.begin(), failed.end())).value_or(now);
    emitDecision("wizard: RESTART DID NOT HOLD for " + joinedSorted(failed) + ": still off after the relaunch (" +
                 std::to_string(n) + " in a row), so automatic restarts for it pause until " +
                 StaleRestarts::pauseClock(until) + ", then go on while a fresh copy reads it held");
}

Record forgiven(Record record, const std::vector<std::string>& heldIDs) {
    for (const auto& id : heldIDs) record.erase(id);
    return record;
}

void forgive(const std::vector<std::string>& heldIDs) {
    const Record before = failures();
    const Record after = forgiven(before, heldIDs);
    if (after == before) return;
    std::set<std::string> gone;
    for (const auto& [id, failure] : before)
        if (!after.count(id)) gone.insert(id);
    store(after);
    emitDecision("wizard: " + joinedSorted(gone) + " reads held again, so automatic restarts for it are back on");
}

} // namespace orv::QVPermissionWizard::RestartSurvival
