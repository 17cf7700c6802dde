#pragma once
// The client side of the macOS 27 menu-bar agent: a configuration of
// allowed system item numbers (0-63) and bundle ids, and an assertion that,
// once activated, conceals every other app's items. The framework exists
// only from macOS 27.
//
// Activation with the agent running succeeds after its delay (50 ms) unless
// the knob agentOutcome scripts an error text or "never"; with the agent not
// running it never completes. The completion runs once, on a background
// thread. The newest activated, still valid assertion of any process is the
// effective one; an agent restart invalidates every assertion.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ws {

class MenuBarAgent {
public:
    // Whether the client framework is present (macOS 27 or later).
    static bool available();
    // The agent's pid, 0 when it does not run.
    static int agentPid();

    struct Configuration {
        std::vector<int> allowedSystemItems;
        std::vector<std::string> allowedBundleIds;
    };

    class Assertion {
    public:
        // Absent error text on success.
        using Completion = std::function<void(std::optional<std::string> error)>;
        void activate(const Configuration& config, Completion completion);
        void invalidate();
        bool isValid() const;
        uint64_t id() const { return id_; }

    private:
        uint64_t id_ = 0;
        bool invalidated_ = false;
    };

    // Absent below macOS 27, as when the framework cannot be loaded.
    static std::shared_ptr<Assertion> makeAssertion();
};

} // namespace platform::ws
