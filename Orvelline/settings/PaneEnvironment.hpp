#pragma once
// Named live probes that panes read instead of calling a live reader. While
// a render is under way the probes are frozen: each name is read live once
// and then answers the same value until the outermost freeze ends, so every
// pane of one render shows one state, and a render can inject a fixture
// answer for a name. Main thread only; the state is process-wide.
#include <any>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace orv {

// One frozen answer of any type. An answer of "nothing" (an empty optional)
// is a box holding an empty optional, unlike a name without a box.
struct FrozenBox {
    std::any v;
    template <class T> const T* get() const { return std::any_cast<T>(&v); }
};

class PaneEnvironment {
public:
    PaneEnvironment() = delete;

    // The probe's answer; frozen, the answer cached under `name` when it is
    // of the probe's type, else the probe's answer, cached.
    template <class Probe>
    static auto value(const std::string& name, Probe&& probe) -> std::decay_t<std::invoke_result_t<Probe&>> {
        using T = std::decay_t<std::invoke_result_t<Probe&>>;
        if (!frozen()) return probe();
        std::any boxed = valueBoxed(name, typeid(T), [&probe]() -> std::any { return std::any(probe()); });
        return std::move(*std::any_cast<T>(&boxed));
    }
    // The same for a caller that knows the type only at run time: `probe`
    // answers a box holding a `type`.
    static std::any valueBoxed(const std::string& name, const std::type_info& type,
                               const std::function<std::any()>& probe);

    static bool frozen();
    static int freezeDepth();
    // One level of freezing; the first level starts with an empty cache and
    // the last one empties it again.
    static void beginFreeze();
    static void endFreeze();

    // While frozen, `value` becomes the answer for `name`; unfrozen, nothing.
    template <class T> static void inject(const std::string& name, T value) {
        injectBoxed(name, std::any(std::move(value)));
    }
    static void injectBoxed(const std::string& name, std::any value);
    // Runs `body` with `name` answering `value`, then puts back the name's
    // earlier frozen answer (or none).
    template <class T> static void withInjected(const std::string& name, T value, const std::function<void()>& body) {
        withInjectedBoxed(name, std::any(std::move(value)), body);
    }
    static void withInjectedBoxed(const std::string& name, std::any value, const std::function<void()>& body);

    // The probes' own checks, each reported through `check` (name, passed).
    static void selfTest(const std::function<void(const std::string&, bool)>& check);
};

} // namespace orv
