#include <cstdio>
#include <string>

#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"

namespace platform::fs {

bool appendLogLine(const std::string& path, const std::string& line, size_t keepBytes) {
    if (!makePrivateDir(dirName(path))) return false;
    FileLock lock(path);
    if (!lock.held()) return false;
    std::string text;
    if (auto r = readOwnFile(path, kMaxLogFileBytes); r.ok()) text = std::move(r.bytes);
    if (text.size() > keepBytes) {
        const size_t cut = text.find('\n', text.size() - keepBytes);
        text = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f ", Clock::wall());
    text += stamp + line + "\n";
    return bool(writeOwnFile(path, text));
}

} // namespace platform::fs
