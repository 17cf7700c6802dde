#include "Orvelline/feedback/FeedbackOutbox.hpp"

#include <algorithm>
#include <mutex>

#include <sys/stat.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Uuid.hpp"

namespace orv::FeedbackOutbox {
namespace {

namespace fs = platform::fs;

std::mutex& folderLock() {
    static std::mutex m;
    return m;
}

std::optional<std::string>& chosenFolder() {
    static std::optional<std::string> folder;
    return folder;
}

struct Waiting {
    std::string name;
    double modified = 0;
    uint64_t bytes = 0;
};

bool isReportName(const std::string& name) { return name.size() > 5 && name.ends_with(".json"); }

// The folder's regular "*.json" files; nothing when it cannot be listed or
// is not a folder of its own (a link to one included).
std::optional<std::vector<Waiting>> waiting(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    std::vector<Waiting> out;
    for (const auto& name : fs::listNames(dir)) {
        if (!isReportName(name)) continue;
        struct stat e {};
        if (::lstat(fs::join(dir, name).c_str(), &e) != 0 || !S_ISREG(e.st_mode)) continue;
        out.push_back({name, double(e.st_mtim.tv_sec) + double(e.st_mtim.tv_nsec) / 1e9, uint64_t(e.st_size)});
    }
    return out;
}

} // namespace

std::string directory() {
    std::lock_guard g(folderLock());
    if (!chosenFolder()) chosenFolder() = fs::join(fs::home(), "Library/Application Support/FeedbackOutbox");
    return *chosenFolder();
}

void setDirectory(std::string folder) {
    std::lock_guard g(folderLock());
    chosenFolder() = std::move(folder);
}

std::optional<std::string> save(const std::string& bytes) {
    if (bytes.size() > kMaxReportBytes) return std::nullopt;
    const std::string dir = directory();
    // Sends may save at once; the count and the write go together.
    static std::mutex saving;
    std::lock_guard g(saving);
    (void)fs::makeDirs(fs::dirName(dir)); // Application Support may not exist yet
    if (!fs::makePrivateDir(dir, nullptr)) return std::nullopt;
    const auto present = waiting(dir);
    if (!present) return std::nullopt;
    uint64_t total = bytes.size();
    for (const auto& w : *present) total += w.bytes;
    if (present->size() >= kMaxReports || total > kMaxFolderBytes) return std::nullopt;
    const std::string file = fs::join(dir, platform::host::newUUID() + ".json");
    if (!fs::writeOwnFile(file, bytes)) return std::nullopt;
    return file;
}

void remove(const std::optional<std::string>& file) {
    if (file) (void)fs::removeFile(*file);
}

std::vector<std::string> pending(double now) {
    const std::string dir = directory();
    auto present = waiting(dir);
    if (!present) return {};
    std::sort(present->begin(), present->end(), [](const Waiting& a, const Waiting& b) { return a.name < b.name; });
    std::vector<std::string> out;
    for (const auto& w : *present) {
        const std::string path = fs::join(dir, w.name);
        if (now - w.modified > maxAge) (void)fs::removeFile(path);
        else out.push_back(path);
    }
    return out;
}

} // namespace orv::FeedbackOutbox
