#include "Orvelline/foundation/StoredFile.hpp"

#include <cstdint>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "Orvelline/foundation/DamagedFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::StoredFile {
namespace {

// Files written behind and not yet in place: their bytes, or nothing for a
// removal; a path's serial is its last such write, so a landed write only
// clears itself.
struct Behind {
    uint64_t serial = 0;
    std::optional<std::string> bytes;
};
std::mutex behindMu;
std::map<std::string, Behind>& behind() {
    static auto* m = new std::map<std::string, Behind>();
    return *m;
}
uint64_t behindSerial = 0;
thread_local bool tWritesBehind = false;
std::atomic<bool> gAppMainThreadWritesBehind{false};

std::optional<std::optional<std::string>> waitingFor(const std::string& path) {
    std::lock_guard lock(behindMu);
    auto it = behind().find(path);
    if (it == behind().end()) return std::nullopt;
    return it->second.bytes;
}

void handBehind(const std::string& path, std::optional<std::string> bytes, Failed failed = {}) {
    uint64_t serial = 0;
    {
        std::lock_guard lock(behindMu);
        serial = ++behindSerial;
        behind()[path] = Behind{serial, bytes};
    }
    platform::fs::WriteBehind::post([path, bytes = std::move(bytes), serial, failed = std::move(failed)] {
        namespace fs = platform::fs;
        std::string why;
        if (bytes) {
            if (auto w = fs::writeOwnFile(path, *bytes); !w.ok) {
                why = w.error;
                platform::host::systemLog("stored file: " + why + "; it reads as the disk has it");
            }
        } else {
            (void)fs::removeFile(path);
        }
        {
            std::lock_guard lock(behindMu);
            if (auto it = behind().find(path); it != behind().end() && it->second.serial == serial) behind().erase(it);
        }
        // Told once the file reads as the disk has it.
        if (!why.empty() && failed) platform::MainLoop::post([failed, why] { failed(why); });
    });
}

} // namespace

Loaded load(const std::string& path, const Accept& accept, const Options& options) {
    namespace fs = platform::fs;
    Loaded out;
    if (auto waiting = waitingFor(path)) {
        // Written behind by this process: the bytes it wrote, which it made.
        if (!*waiting) return out;
        std::string why;
        if (accept(**waiting, why)) {
            out.status = Loaded::Status::Ok;
        } else {
            out.status = Loaded::Status::Damaged;
            out.problem = fs::baseName(path) + " could not be read (" + (why.empty() ? "it could not be decoded" : why) + ")";
        }
        return out;
    }
    const fs::OwnRead read = fs::readOwnFile(path, options.maxBytes);
    if (read.status == fs::OwnRead::Status::Missing) return out;
    std::string why = read.error;
    if (read.ok() && accept(read.bytes, why)) {
        out.status = Loaded::Status::Ok;
        return out;
    }
    out.status = Loaded::Status::Damaged;
    if (why.empty()) why = "it could not be decoded";
    if (options.setAsideDamaged)
        out.problem = DamagedFile::setAside(path, options.damagedEventId, why, options.whatFollows);
    else
        out.problem = fs::baseName(path) + " could not be read (" + why + "); it is left as it is";
    return out;
}

bool save(const std::string& path, std::string_view bytes, size_t maxBytes) {
    // A file with a write still behind stays behind: the later write lands later.
    if (tWritesBehind || waitingFor(path)) return saveSoon(path, bytes, maxBytes);
    return bytes.size() <= maxBytes && platform::fs::writeOwnFile(path, bytes).ok;
}

bool remove(const std::string& path) {
    if (tWritesBehind || waitingFor(path)) {
        removeSoon(path);
        return true;
    }
    return platform::fs::removeFile(path);
}

WritesBehind::WritesBehind() : WritesBehind(true) {}

WritesBehind::WritesBehind(bool engage) : outer_(engage && !tWritesBehind) {
    if (engage) tWritesBehind = true;
}

WritesBehind WritesBehind::onMainThread() { return WritesBehind(onAppMainThread()); }

void setAppMainThreadWritesBehind(bool on) { gAppMainThreadWritesBehind = on; }

bool onAppMainThread() { return gAppMainThreadWritesBehind && platform::MainLoop::isMainThread(); }

WritesBehind::~WritesBehind() {
    if (outer_) tWritesBehind = false;
}

bool WritesBehind::active() { return tWritesBehind; }

bool saveSoon(const std::string& path, std::string_view bytes, size_t maxBytes, Failed failed) {
    if (bytes.size() > maxBytes) return false;
    handBehind(path, std::string(bytes), std::move(failed));
    return true;
}

void removeSoon(const std::string& path) { handBehind(path, std::nullopt); }

bool exists(const std::string& path) {
    if (auto waiting = waitingFor(path)) return waiting->has_value();
    return platform::fs::exists(path);
}

std::vector<std::string> namesIn(const std::string& folder) {
    namespace fs = platform::fs;
    const auto listed = fs::listNames(folder);
    std::set<std::string> names(listed.begin(), listed.end());
    std::lock_guard lock(behindMu);
    for (const auto& [path, waiting] : behind()) {
        if (fs::dirName(path) != folder) continue;
        if (waiting.bytes) names.insert(fs::baseName(path));
        else names.erase(fs::baseName(path));
    }
    return {names.begin(), names.end()};
}

} // namespace orv::StoredFile
