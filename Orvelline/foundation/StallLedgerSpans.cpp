// Named spans of work in the stall ledger: begun and ended by callers, kept
// open at most an hour (the heartbeat writes the abandoned ones).
#include "Orvelline/foundation/StallLedgerImpl.hpp"

#include <algorithm>
#include <cmath>

namespace orv {

using namespace stall_ledger;

StallSpan StallLedger::Impl::beginSpan(const std::string& name) {
    if (!config.actions.count(name)) {
        std::lock_guard<std::mutex> l(lock);
        ++dropped;
        return {};
    }
    const uint64_t t = now();
    std::lock_guard<std::mutex> l(lock);
    if (openSpans.size() >= kOpenSpanCap) {
        auto earliest = std::min_element(openSpans.begin(), openSpans.end(), [](const auto& a, const auto& b) {
            return a.second.second < b.second.second;
        });
        openSpans.erase(earliest);
    }
    ++nextSpan;
    openSpans[nextSpan] = {name, t};
    return StallSpan{nextSpan};
}

void StallLedger::Impl::endSpan(StallSpan span, bool ok) {
    if (span.id == 0) return;
    const uint64_t t = now();
    std::optional<std::pair<std::string, uint64_t>> found;
    json state;
    {
        std::lock_guard<std::mutex> l(lock);
        auto it = openSpans.find(span.id);
        if (it == openSpans.end()) return;
        found = it->second;
        openSpans.erase(it);
        state = stateFieldsLocked(t);
    }
    if (!(found->second < t)) return;
    json r = base("span");
    r["name"] = found->first;
    r["ms"] = static_cast<int64_t>(std::llround(static_cast<double>(t - found->second) / kMs));
    r["result"] = ok ? "ok" : "failed";
    addState(r, state);
    enqueue(std::move(r), false);
}

} // namespace orv
