#include "Orvelline/wizard/LegacyIdentityRepair.hpp"

#include <map>

#include "Orvelline/permissions/PermissionWizard.hpp"
#include "platform/host/Host.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::QVLegacyIdentityRepair {

namespace {
bool ran = false;

// One `tccutil reset <service> <id>`; true when it exited 0.
bool reset(const std::string& service, const std::string& id) {
    const auto tool = platform::ToolTable::shared().resolve(tccutilPath);
    if (!tool.missing.empty()) {
        platform::host::systemLog("QVLegacyIdentityRepair: " + std::string(tccutilPath) + " cannot run (" +
                                  tool.missing + ")");
        return false;
    }
    platform::SpawnOptions options;
    options.executable = tool.executable;
    options.arguments = {"reset", service, id};
    options.err = platform::Stream::Pipe;
    platform::RunLimits limits;
    limits.timeout = 10;
    const auto result = platform::runProcess(options, limits);
    const bool ok = result.status.kind == platform::ExitStatus::Kind::Exited && result.status.code == 0;
    platform::host::systemLog("QVLegacyIdentityRepair: tccutil reset " + service + " " + id + (ok ? ": done" : ": failed"));
    return ok;
}
} // namespace

std::optional<std::string> tccService(const std::string& paneURL) {
    static const std::string privacy = "x-apple.systempreferences:com.apple.preference.security?Privacy_";
    static const std::map<std::string, std::string> services{
        {privacy + "ScreenCapture", "ScreenCapture"}, {privacy + "Accessibility", "Accessibility"},
        {privacy + "ListenEvent", "ListenEvent"},     {privacy + "AllFiles", "SystemPolicyAllFiles"},
        {privacy + "Microphone", "Microphone"},       {privacy + "Camera", "Camera"},
        {privacy + "Automation", "AppleEvents"},
    };
    const auto it = services.find(paneURL);
    if (it == services.end()) return std::nullopt;
    return it->second;
}

Status& Status::shared() {
    static Status status;
    return status;
}

void runIfNeeded(const QVWizardProduct& product, const std::vector<QVPermission>& permissions,
                 std::function<void()> done) {
    if (product.legacyBundleIdentifiers.empty() || ran || QVPermissionWizard::isCLIQuestion()) return;
    const std::string own = platform::host::bundleIdentifier();
    if (own.empty()) return;
    ran = true;
    std::vector<std::string> ids;
    for (const auto& id : product.legacyBundleIdentifiers) {
        if (id == own) {
            platform::host::systemLog("QVLegacyIdentityRepair: " + id +
                                      " is this app's own identifier; its grants are left alone");
            continue;
        }
        ids.push_back(id);
    }
    std::vector<std::string> services;
    for (const auto& p : permissions)
        if (auto s = tccService(p.settingsURL)) services.push_back(*s);
    platform::dispatchGlobal(platform::QoS::Utility, [ids, services, done = std::move(done)]() mutable {
        std::set<std::string> cleared;
        for (const auto& service : services)
            for (const auto& id : ids)
                if (reset(service, id)) cleared.insert(service);
        platform::MainLoop::post([cleared, done = std::move(done)] {
            Status::shared().clearedServices.insert(cleared.begin(), cleared.end());
            if (done) done();
        });
    });
}

void resetForTests() {
    ran = false;
    Status::shared().clearedServices.clear();
}

} // namespace orv::QVLegacyIdentityRepair
