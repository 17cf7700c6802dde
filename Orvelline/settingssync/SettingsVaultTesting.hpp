#pragma once
// Test-only access to a vault's private state. Every call hops onto the
// vault queue and waits, so it must not be made from that queue.
#include <optional>
#include <type_traits>

#include "Orvelline/settingssync/SettingsVault.hpp"

namespace orv {

class SettingsVaultTestAccess {
public:
    template <class F> static auto onQueue(SettingsVault& v, F f) {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            v.io_->sync([&] { f(); });
        } else {
            std::optional<R> out;
            v.io_->sync([&] { out = f(); });
            return std::move(*out);
        }
    }
    static int backupRuns(SettingsVault& v) { return onQueue(v, [&] { return v.backupRuns_; }); }
    static int lastDeviceDrop(SettingsVault& v) { return onQueue(v, [&] { return v.lastDeviceDrop_; }); }
    static void setLastDeviceDrop(SettingsVault& v, int n) { onQueue(v, [&] { v.lastDeviceDrop_ = n; }); }
    static std::optional<double> pendingSince(SettingsVault& v) { return onQueue(v, [&] { return v.pendingSince_; }); }
    static int accountEpoch(SettingsVault& v) { return onQueue(v, [&] { return v.accountEpoch_; }); }
    static void setKnownRevision(SettingsVault& v, std::optional<int> r) { onQueue(v, [&] { v.knownRevision_ = r; }); }
    static std::optional<int> knownRevision(SettingsVault& v) { return onQueue(v, [&] { return v.knownRevision_; }); }
    static void setLastSettled(SettingsVault& v, std::optional<std::string> s) { onQueue(v, [&] { v.lastSettled_ = s; }); }
    static std::optional<std::string> lastSettled(SettingsVault& v) { return onQueue(v, [&] { return v.lastSettled_; }); }
    static void setPullFailures(SettingsVault& v, int n) { onQueue(v, [&] { v.setPullFailures(n); }); }
    static void noteAccountCopy(SettingsVault& v, int revision, std::optional<std::string> text, int epoch,
                                const std::string& token) {
        onQueue(v, [&] { v.noteAccountCopy(revision, text, epoch, token); });
    }
    static std::optional<AccountCopy> accountCopy(SettingsVault& v) { return onQueue(v, [&] { return v.accountCopy_; }); }
    static std::optional<AccountCopy> currentCopy(SettingsVault& v, const std::string& token) {
        return onQueue(v, [&] { return v.currentCopy(token); });
    }
    static bool alreadySettled(SettingsVault& v, const std::string& stamp, const platform::ValueDict& body,
                               const std::string& token) {
        return onQueue(v, [&] { return v.alreadySettled(stamp, body, token); });
    }
    static void setDedupe(SettingsVault& v, bool on) { onQueue(v, [&] { v.dedupeEnabled_ = on; }); }
    static int preUploadReads(SettingsVault& v) { return onQueue(v, [&] { return v.preUploadReads_; }); }
    static int readFreeSends(SettingsVault& v) { return onQueue(v, [&] { return v.readFreeSends_; }); }
    static double retryBackoff(SettingsVault& v) { return onQueue(v, [&] { return v.retryBackoff_; }); }
    static std::optional<int> lastAnswerCode(SettingsVault& v) { return onQueue(v, [&] { return v.lastAnswerCode_; }); }
    static std::optional<std::string> inFlight(SettingsVault& v) { return onQueue(v, [&] { return v.inFlight_; }); }
    static bool transactionActive(SettingsVault& v) { return onQueue(v, [&] { return v.transactionActive_; }); }
    static void setReadFree(SettingsVault& v, bool on) { onQueue(v, [&] { v.readFreeEnabled_ = on; }); }
    static platform::SerialQueue& queue(SettingsVault& v) { return *v.io_; }
};

} // namespace orv
