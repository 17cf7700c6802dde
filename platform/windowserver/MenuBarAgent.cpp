#include "platform/windowserver/MenuBarAgent.hpp"

#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::ws {

bool MenuBarAgent::available() { return WindowServer::shared().osMajor() >= 27; }

int MenuBarAgent::agentPid() { return WindowServer::shared().state()->agentPid; }

std::shared_ptr<MenuBarAgent::Assertion> MenuBarAgent::makeAssertion() {
    if (!available()) return nullptr;
    return std::make_shared<Assertion>();
}

void MenuBarAgent::Assertion::activate(const Configuration& config, Completion completion) {
    auto& server = WindowServer::shared();
    auto state = server.state();
    std::string outcome;
    double delay = 0;
    id_ = server.addAssertion(host::pid(), config.allowedSystemItems, config.allowedBundleIds, &outcome, &delay);
    invalidated_ = false;
    const int agent = state->agentPid;
    // The agent not running, or scripted never to answer: no completion.
    if (!agent || outcome == "never") return;
    const uint64_t id = id_;
    auto finish = [id, agent, outcome, completion] {
        auto& server = WindowServer::shared();
        // An agent that went away meanwhile never answers.
        if (server.state()->agentPid != agent) return;
        bool ok = outcome == "success";
        (void)server.resolveAssertion(id, ok);
        auto done = completion;
        std::optional<std::string> error;
        if (!ok) error = outcome;
        if (done) dispatchGlobal(QoS::UserInitiated, [done, error] { done(error); });
    };
    MainLoop::postAfter(delay, finish);
}

void MenuBarAgent::Assertion::invalidate() {
    if (!id_ || invalidated_) return;
    invalidated_ = true;
    (void)WindowServer::shared().invalidateAssertion(id_);
}

bool MenuBarAgent::Assertion::isValid() const {
    if (!id_ || invalidated_) return false;
    const auto state = WindowServer::shared().state();
    for (auto& a : state->assertions)
        if (a.id == id_) return a.state != "invalid" && a.state != "failed";
    return false;
}

} // namespace platform::ws
