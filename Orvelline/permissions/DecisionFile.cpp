#include "Orvelline/permissions/DecisionFile.hpp"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/SurvivalCore.hpp"
#include "Orvelline/permissions/WizardFiles.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::QVDecisionFile {

using nlohmann::json;

namespace {

std::string runningBundle() { return platform::host::bundlePath().value_or(""); }

QVSurvivalCore::WriterKind kindWithoutResolving() {
    return QVSurvivalCore::writerKind(runningBundle(), std::nullopt, platform::host::arguments(), platform::fs::home());
}

platform::SerialQueue& decisionQueue() {
    // Never destroyed: an append may still be queued while the process ends.
    static auto* q = new platform::SerialQueue("QVDecisionFile", platform::QoS::Utility);
    return *q;
}

// The first `n` characters (code points) of UTF-8 text.
std::string firstCharacters(const std::string& text, size_t n) {
    size_t count = 0, i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == n) break;
            ++count;
        }
    }
    return text.substr(0, i);
}

} // namespace

// Read, trim, write, under the log's own lock so two copies never lose
// each other's lines.
void appendLine(const std::string& path, const std::string& text) {
    std::string error;
    if (!platform::fs::makePrivateDir(platform::fs::dirName(path), &error)) return;
    const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const int64_t deadline = platform::Clock::monotonicNanos() + 2'000'000'000;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && platform::Clock::monotonicNanos() < deadline) ::usleep(5'000);
    }
    const auto read = platform::fs::readOwnFile(path, platform::fs::kMaxLogFileBytes);
    const std::string existing = read.ok() ? read.bytes : std::string();
    (void)QVPermissionState::writePrivate(path,
                                          QVSurvivalCore::trimmed(existing, text, QVSurvivalCore::decisionFileKeepLines));
    if (fd >= 0) ::close(fd); // closing releases the lock
}

bool mayLogDecision(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                    const std::vector<std::string>& arguments, const std::string& homeDir) {
    const auto kind = QVSurvivalCore::writerKind(bundlePath, resolvedPath, arguments, homeDir);
    return kind == QVSurvivalCore::WriterKind::installed || kind == QVSurvivalCore::WriterKind::other;
}

std::string url() { return platform::fs::join(platform::fs::dirName(QVPermissionState::fileURL()), fileName); }

bool thisCopyMayStore() { return kindWithoutResolving() == QVSurvivalCore::WriterKind::installed; }

double buildFirstSeen() {
    static const double seen = [] {
        const std::string build = platform::host::infoString("CFBundleVersion").value_or("?");
        const std::string key = "QVPermissionWizard.buildFirstSeen." + QVPermissionWizard::product.slug + "." + build;
        auto& store = QVPermissionWizard::qvStore();
        const double stored = store.getDouble(key);
        if (stored > 0) return stored;
        const double now = platform::Clock::wall();
        if (thisCopyMayStore()) store.set(key, platform::Value(now));
        return now;
    }();
    return seen;
}

std::optional<std::string> line(const std::string& decision, const std::map<std::string, bool>& readings, double now) {
    const auto& held = QVPermissionState::storedHeldOnce;
    json o = {
        {"at", QVWizardFiles::isoUTC(now)},
        {"build", platform::host::infoString("CFBundleShortVersionString").value_or("?") + " (" +
                      platform::host::infoString("CFBundleVersion").value_or("?") + ")"},
        {"decision", firstCharacters(decision, maxDecisionCharacters)},
        {"held_once", std::vector<std::string>(held.begin(), held.end())},
        {"path", runningBundle()},
        {"pid", platform::host::pid()},
        {"prior", QVPermissionWizard::priorRecordReason},
        {"readings", readings},
        {"s_since_build_first_seen", int64_t(now - buildFirstSeen())},
        {"s_uptime", int64_t(platform::Clock::uptime())},
        {"writer_kind", QVSurvivalCore::rawValue(kindWithoutResolving())},
    };
    if (auto login = QVSurvivalCore::secondsSinceLogin(now)) o["s_since_login"] = int64_t(*login);
    if (auto start = platform::Clock::processStartTime()) o["s_since_start"] = int64_t(now - *start);
    if (QVForcedWindowSwitch::isVM()) o["test_mac"] = true;
    try {
        return o.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

void append(const std::string& decision, const std::map<std::string, bool>& readings) {
    if (QVPermissionWizard::isCLIQuestion()) return;
    if (QVPermissionState::fileURLOverride) return;
    const std::string bundle = runningBundle();
    if (!mayLogDecision(bundle, QVWizardFiles::resolvedPath(bundle), platform::host::arguments(), platform::fs::home())) return;
    auto text = line(decision, readings, platform::Clock::wall());
    if (!text) return;
    decisionQueue().async([path = url(), text = *text] { appendLine(path, text); });
}

void drain() {
    decisionQueue().sync([] {});
}

} // namespace orv::QVDecisionFile
