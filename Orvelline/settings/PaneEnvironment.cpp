#include "Orvelline/settings/PaneEnvironment.hpp"

#include <map>
#include <optional>

namespace orv {

namespace {

struct State {
    bool frozen = false;
    int depth = 0;
    std::map<std::string, FrozenBox> cache;
};

State& state() {
    static State s;
    return s;
}

} // namespace

bool PaneEnvironment::frozen() { return state().frozen; }
int PaneEnvironment::freezeDepth() { return state().depth; }

std::any PaneEnvironment::valueBoxed(const std::string& name, const std::type_info& type,
                                     const std::function<std::any()>& probe) {
    State& s = state();
    if (!s.frozen) return probe();
    if (auto it = s.cache.find(name); it != s.cache.end() && it->second.v.type() == type) return it->second.v;
    std::any answer = probe();
    s.cache[name] = FrozenBox{answer};
    return answer;
}

void PaneEnvironment::beginFreeze() {
    State& s = state();
    if (s.depth++ == 0) {
        s.frozen = true;
        s.cache.clear(); // a new freeze never sees an earlier one's answers
    }
}

void PaneEnvironment::endFreeze() {
    State& s = state();
    if (s.depth <= 1) {
        s.depth = 0;
        s.frozen = false;
        s.cache.clear();
        return;
    }
    --s.depth;
}

void PaneEnvironment::injectBoxed(const std::string& name, std::any value) {
    State& s = state();
    if (s.frozen) s.cache[name] = FrozenBox{std::move(value)};
}

void PaneEnvironment::withInjectedBoxed(const std::string& name, std::any value, const std::function<void()>& body) {
    State& s = state();
    std::optional<FrozenBox> earlier;
    if (auto it = s.cache.find(name); it != s.cache.end()) earlier = it->second;
    injectBoxed(name, std::move(value));
    body();
    if (!s.frozen) return;
    if (earlier)
        s.cache[name] = *earlier;
    else
        s.cache.erase(name);
}

void PaneEnvironment::selfTest(const std::function<void(const std::string&, bool)>& check) {
    const auto pair = [](int a, int b) { return "(" + std::to_string(a) + ", " + std::to_string(b) + ")"; };
    beginFreeze();
    {
        const int a = value("probe", [] { return 1; });
        const int b = value("probe", [] { return 2; });
        check("a frozen live read returns the same answer twice " + pair(a, b), a == 1 && b == 1);
    }
    {
        const std::optional<bool> a = value("probe.optional", [] { return std::optional<bool>(true); });
        const std::optional<bool> b = value("probe.optional", [] { return std::optional<bool>(); });
        check("an OPTIONAL survives the freeze without collapsing to nil", a == true && b == true);
    }
    {
        beginFreeze();
        endFreeze();
        const int a = value("probe", [] { return 3; });
        check("decoy: a nested begin/end pair does not release the outer freeze (" + std::to_string(a) + ")", a == 1);
    }
    {
        int inside = 0;
        withInjected("probe", 9, [&] { inside = value("probe", [] { return 4; }); });
        const int after = value("probe", [] { return 5; });
        check("a scoped injection applies inside its body and restores after " + pair(inside, after),
              inside == 9 && after == 1);
    }
    endFreeze();
    {
        const int a = value("probe", [] { return 1; });
        const int b = value("probe", [] { return 2; });
        check("negative control: unfrozen, a live read is genuinely live again " + pair(a, b), a == 1 && b == 2);
    }
}

} // namespace orv
