#include "Orvelline/settingssync/SyncTrace.hpp"

#include <cmath>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/intl/Scalars.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {

SyncTrace::SyncTrace(std::string path, std::string app, size_t maxBytes)
    : path_(std::move(path)), app_(std::move(app)), maxBytes_(maxBytes),
      queue_(std::make_unique<platform::SerialQueue>(queueLabel, platform::QoS::Utility)) {}

// The queue's destructor lets appends already queued finish.
SyncTrace::~SyncTrace() = default;

const char* SyncTrace::name(Step step) {
    switch (step) {
    case Step::written: return "written";
    case Step::sent: return "sent";
    case Step::acked: return "acked";
    case Step::learned: return "learned";
    case Step::stored: return "stored";
    case Step::shown: return "shown";
    }
    return "";
}

std::string SyncTrace::line(const std::string& app, Step step, double at, std::optional<int> rev,
                            std::optional<int> seq, const std::optional<std::string>& reason,
                            std::optional<bool> changed) {
    std::string out = platform::intl::formatDate(at, "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'",
                                                 {"en_US_POSIX@calendar=gregorian", "UTC"}) +
                      " sync " + name(step) + " app=" + app;
    if (rev) out += " rev=" + std::to_string(*rev);
    if (seq) out += " seq=" + std::to_string(*seq);
    if (reason) {
        // Letters of any script and "-" only, so every part stays one token.
        std::u32string kept;
        for (char32_t c : platform::intl::scalars(*reason))
            if (c == U'-' || platform::intl::isLetter(c)) kept += c;
        out += " reason=" + platform::intl::utf8(kept);
    }
    if (changed) out += *changed ? " changed=yes" : " changed=no";
    out += " ms=" + std::to_string(int64_t(std::round(at * 1000.0)));
    return out;
}

void SyncTrace::note(Step step, std::optional<int> rev, std::optional<int> seq,
                     const std::optional<std::string>& reason, std::optional<bool> changed, std::optional<double> at) {
    std::string text = line(app_, step, at.value_or(platform::Clock::wall()), rev, seq, reason, changed) + "\n";
    queue_->async([path = path_, limit = maxBytes_, text = std::move(text)] { append(path, limit, text); });
}

void SyncTrace::flush() { queue_->sync([] {}); }

void SyncTrace::append(const std::string& path, size_t maxBytes, const std::string& line) {
    if (!platform::fs::exists(path) && !platform::fs::linkOnPath(path)) {
        (void)platform::fs::makeDirs(platform::fs::dirName(path));
        const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (created >= 0) ::close(created);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const size_t size = end < 0 ? 0 : size_t(end);
    if (size > maxBytes) {
        std::string all(size, '\0');
        size_t got = 0;
        bool ok = true;
        while (got < size) {
            const ssize_t n = ::pread(fd, all.data() + got, size - got, off_t(got));
            if (n <= 0) {
                ok = false;
                break;
            }
            got += size_t(n);
        }
        if (ok) {
            std::string kept = all.substr(size - maxBytes / 2);
            const size_t nl = kept.find('\n');
            if (nl != std::string::npos) kept.erase(0, nl + 1);
            if (::ftruncate(fd, 0) == 0) {
                (void)::lseek(fd, 0, SEEK_SET);
                (void)!::write(fd, kept.data(), kept.size());
            }
        }
    }
    (void)!::write(fd, line.data(), line.size());
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace orv
