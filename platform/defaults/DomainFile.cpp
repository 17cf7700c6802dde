#include "platform/defaults/DomainFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/host/Host.hpp"
#include "platform/simstate/FirstTouch.hpp"
#include "platform/simstate/MachineFile.hpp"

namespace platform::defaults {
namespace {

FileStamp statStamp(const std::string& path) { return fs::stampOf(path); }

struct Snapshot {
    FileStamp stamp;          // !exists: no file
    std::string bytes;
    std::string unreadable;   // a sentence when the file exists but cannot be read
    std::string damaged;      // a sentence when it is refused unparsed (too large)
};

// Contents and stamp from the same open file, so they always belong together.
// Opened non-blocking: a FIFO planted in the file's place must not hang us.
// A link in the file's place is not followed: it is left alone and never
// written over.
Snapshot snapshot(const std::string& path) {
    Snapshot s;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
        if (err != ENOENT && err != ENOTDIR) {
            s.stamp = statStamp(path);
            s.stamp.exists = true;
            s.unreadable = err == ELOOP ? path + " is a symbolic link; it is not followed"
                                        : "could not open " + path + ": " + std::strerror(err);
        }
        return s;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        s.stamp.exists = true;
        s.unreadable = "could not read " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        s.stamp = fs::stampOfStat(st);
        s.unreadable = path + " is not a regular file";
    } else if (uint64_t(st.st_size) > fs::kMaxStateFileBytes) {
        s.stamp = fs::stampOfStat(st);
        s.damaged = "it is " + std::to_string(st.st_size) + " bytes, over the limit of " +
                    std::to_string(fs::kMaxStateFileBytes);
    } else {
        s.stamp = fs::stampOfStat(st);
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                s.unreadable = "could not read " + path + ": " + std::strerror(errno);
                break;
            }
            if (n == 0) break;
            s.bytes.append(buf, size_t(n));
            if (s.bytes.size() > fs::kMaxStateFileBytes) {
                s.bytes.clear();
                s.damaged = "it grew over the limit of " + std::to_string(fs::kMaxStateFileBytes) + " bytes";
                break;
            }
        }
    }
    ::close(fd);
    return s;
}

bool usableDomainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

enum class Load { Ok, Missing, Damaged, Unreadable };

} // namespace

bool isGlobalDomain(const std::string& name) {
    return name == kGlobalDomain || name == "NSGlobalDomain" || name == "kCFPreferencesAnyApplication";
}

std::string preferencesFolder() {
    // A fresh simulated Mac's apps have their preferences before anyone looks.
    simstate::bootIfFresh();
    return fs::join(fs::home(), "Library/Preferences");
}

std::string domainPath(const std::string& domain, Host host) {
    if (!usableDomainName(domain)) return {};
    std::string folder = preferencesFolder();
    std::string name = domain;
    if (isGlobalDomain(domain)) {
        name = kGlobalDomain;
    } else {
        const std::string container = fs::join(fs::home(), "Library/Containers/" + domain);
        if (fs::isDirectory(container)) folder = fs::join(container, "Data/Library/Preferences");
    }
    if (host == Host::Current) return fs::join(folder, "ByHost/" + name + "." + platformUUID() + ".plist");
    return fs::join(folder, name + ".plist");
}

// Kept with the simulated Mac's other facts about itself.
std::string platformUUID() { return simstate::platformUUID(); }

std::shared_ptr<DomainFile> DomainFile::at(const std::string& path, Format format) {
    static std::mutex mu;
    static auto* views = new std::map<std::string, std::shared_ptr<DomainFile>>();
    std::lock_guard<std::mutex> guard(mu);
    auto& slot = (*views)[path];
    if (!slot) slot = std::make_shared<DomainFile>(path, format);
    return slot;
}

DomainFile::DomainFile(std::string path, Format format) : path_(std::move(path)), format_(format) {}

DomainFile::~DomainFile() = default;

std::optional<Value> DomainFile::decode(const std::string& bytes, std::string* why) const {
    if (format_ == Format::Json) return Value::fromJsonText(bytes, why);
    return plist::decode(bytes, why);
}

std::string DomainFile::encode(const ValueDict& all) const {
    if (format_ == Format::Json) return Value(all).toJsonText(2) + "\n";
    return plist::encodeBinary(Value(all));
}

void DomainFile::setError(std::string e) {
    error_ = std::move(e);
    host::systemLog("defaults: " + error_);
}

std::string DomainFile::lastError() const {
    std::lock_guard<std::mutex> guard(mu_);
    return error_;
}

void DomainFile::setReadOnly() {
    std::lock_guard<std::mutex> guard(mu_);
    readOnly_ = true;
}

FileStamp DomainFile::stamp() const {
    std::lock_guard<std::mutex> guard(mu_);
    return stamp_;
}

// Loads the file into the cache. A damaged file is moved aside, but only while
// holding the file lock and only when it is still the same file: another
// process may have replaced it meanwhile.
std::optional<ValueDict> DomainFile::loadLocked(bool underFileLock) {
    Load outcome = Load::Ok;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Snapshot s = snapshot(path_);
        loaded_ = true;
        stamp_ = s.stamp;
        if (!s.stamp.exists) {
            cache_.clear();
            cacheExists_ = false;
            outcome = Load::Missing;
            break;
        }
        if (!s.unreadable.empty()) {
            setError(s.unreadable);
            cache_.clear();
            cacheExists_ = true;
            outcome = Load::Unreadable;
            break;
        }
        std::string why = s.damaged;
        auto v = s.damaged.empty() ? decode(s.bytes, &why) : std::nullopt;
        if (v && v->asDictionary()) {
            cache_ = *v->asDictionary();
            cacheExists_ = true;
            outcome = Load::Ok;
            break;
        }
        if (v) why = "its top level is not a dictionary";

        if (readOnly_) {
            // Another app's file: reading it never moves or rewrites it.
            setError(path_ + " is damaged (" + why + "); read as no domain and left as it is");
            cache_.clear();
            cacheExists_ = false;
            outcome = Load::Damaged;
            break;
        }
        std::optional<fs::FileLock> lock;
        if (!underFileLock) lock.emplace(path_);
        if (statStamp(path_) != s.stamp) continue; // replaced meanwhile: read again
        cache_.clear();
        if (auto aside = fs::moveAside(path_)) {
            setError(path_ + " is damaged (" + why + "); moved aside to " + *aside +
                     " and read as empty");
            cacheExists_ = false;
            stamp_ = statStamp(path_);
            outcome = Load::Damaged;
        } else {
            setError(path_ + " is damaged (" + why +
                     ") and could not be moved aside; it is left as it is and read as empty");
            cacheExists_ = true;
            outcome = Load::Unreadable;
        }
        break;
    }
    readable_ = outcome != Load::Unreadable;
    if (!readable_) return std::nullopt;
    return cache_;
}

void DomainFile::refreshLocked() {
    if (loaded_ && statStamp(path_) == stamp_) return;
    loadLocked(false);
}

void DomainFile::overlayWaitingLocked(ValueDict& all) const {
    for (const auto& [key, changes] : waiting_) {
        const auto& v = changes.back().second;
        if (v) all.insert_or_assign(key, *v);
        else all.erase(key);
    }
}

ValueDict DomainFile::read() {
    std::lock_guard<std::mutex> guard(mu_);
    refreshLocked();
    ValueDict all = cache_;
    overlayWaitingLocked(all);
    return all;
}

std::optional<ValueDict> DomainFile::readIfExists() {
    std::lock_guard<std::mutex> guard(mu_);
    refreshLocked();
    ValueDict all = cache_;
    overlayWaitingLocked(all);
    // As the file will be once the waiting changes are written.
    if (!cacheExists_ && all.empty()) return std::nullopt;
    return all;
}

std::optional<Value> DomainFile::value(const std::string& key) {
    std::lock_guard<std::mutex> guard(mu_);
    refreshLocked();
    if (auto w = waiting_.find(key); w != waiting_.end()) return w->second.back().second;
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
}

bool DomainFile::write(const Changes& changes, fs::Durability durability) {
    std::lock_guard<std::mutex> io(io_);
    std::lock_guard<std::mutex> guard(mu_);
    fs::FileLock lock(path_);
    if (!lock.held()) {
        setError("could not lock " + path_ + ".lock: " + std::strerror(errno));
        return false;
    }
    // A file we could not read is never written over; one unchanged since
    // this process last read or wrote it is not decoded again.
    std::optional<ValueDict> current;
    if (loaded_ && readable_ && statStamp(path_) == stamp_) current = cache_;
    else current = loadLocked(true);
    if (!current) return false;
    ValueDict next = std::move(*current);
    // Changes still waiting came first.
    overlayWaitingLocked(next);
    for (const auto& [key, v] : changes) {
        if (v && !v->isNull()) next.insert_or_assign(key, *v);
        else next.erase(key);
    }
    if (!cacheExists_ && next.empty()) {
        waiting_.clear();
        return true; // nothing to store, no file to make
    }
    if (!storeLocked(next, durability)) return false;
    waiting_.clear();
    return true;
}

void DomainFile::writeSoon(const Changes& changes) {
    if (changes.empty()) return;
    auto self = weak_from_this().lock();
    if (!self) {
        (void)write(changes);
        return;
    }
    std::lock_guard<std::mutex> guard(mu_);
    const uint64_t serial = ++serial_;
    // This view's job still waiting last in the queue takes these changes
    // too; one behind other writes would pass them, so a new job follows.
    auto cutoff = std::make_shared<uint64_t>(serial);
    bool extended = false;
    fs::WriteBehind::postOrExtend(
        this, [self, cutoff] { (void)self->flushUpTo(*cutoff); },
        [&] {
            *lastCutoff_ = serial;
            extended = true;
        });
    if (!extended) {
        lastCutoff_ = std::move(cutoff);
        jobFirst_ = serial;
    }
    for (const auto& [key, v] : changes) {
        // As a read of the file would give it back.
        std::optional<Value> value = v && !v->isNull() ? std::optional<Value>(v->asSystemValue()) : std::nullopt;
        auto& made = waiting_[key];
        // Within one job only a key's last change lands.
        if (!made.empty() && made.back().first >= jobFirst_) made.back() = {serial, std::move(value)};
        else made.emplace_back(serial, std::move(value));
    }
}

bool DomainFile::hasWaitingChanges() const {
    std::lock_guard<std::mutex> guard(mu_);
    return !waiting_.empty();
}

bool DomainFile::flush() {
    uint64_t upTo = 0;
    {
        std::lock_guard<std::mutex> guard(mu_);
        upTo = serial_;
    }
    return flushUpTo(upTo);
}

bool DomainFile::flushUpTo(uint64_t cutoff) {
    std::lock_guard<std::mutex> io(io_);
    Changes batch;
    {
        std::lock_guard<std::mutex> guard(mu_);
        // Each key as its last change up to the cutoff left it.
        for (const auto& [key, made] : waiting_) {
            const std::optional<Value>* last = nullptr;
            for (const auto& [serial, v] : made)
                if (serial <= cutoff) last = &v;
            if (last) batch.emplace(key, *last);
        }
        if (batch.empty()) return true;
        if (!writer_) writer_ = std::make_unique<DomainFile>(path_, format_);
    }
    // The disk write, with only io_ held: readers go on meanwhile.
    const bool ok = writer_->write(batch);
    std::optional<ValueDict> written;
    FileStamp stamp;
    if (ok) {
        std::lock_guard<std::mutex> w(writer_->mu_);
        if (writer_->cacheExists_) written = writer_->cache_;
        stamp = writer_->stamp_;
    }
    std::lock_guard<std::mutex> guard(mu_);
    // What this write took; later changes still wait (a failed write drops
    // its own).
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto& made = it->second;
        made.erase(std::remove_if(made.begin(), made.end(), [&](const auto& c) { return c.first <= cutoff; }),
                   made.end());
        it = made.empty() ? waiting_.erase(it) : std::next(it);
    }
    if (!ok) {
        error_ = writer_->lastError(); // the writer's view has logged it
        return false;
    }
    // The file as written, so this view need not read it again. A write by
    // another process meanwhile leaves the stamp behind: the next read
    // reads the file again.
    if (written) {
        cache_ = std::move(*written);
        cacheExists_ = true;
        readable_ = true;
        loaded_ = true;
        stamp_ = stamp;
    }
    return true;
}

void DomainFile::flushAll() { fs::WriteBehind::drain(); }

// Writes the dictionary and caches what a later read of the file gives (numbers
// as number objects, nulls left out), so this process sees what others see.
bool DomainFile::storeLocked(const ValueDict& all, fs::Durability durability) {
    const std::string bytes = encode(all);
    if (auto w = fs::writeAtomic(path_, bytes, 0600, durability); !w) {
        setError(w.error);
        return false;
    }
    auto stored = decode(bytes, nullptr);
    cache_ = stored && stored->asDictionary() ? *stored->asDictionary() : ValueDict{};
    cacheExists_ = true;
    readable_ = true;
    loaded_ = true;
    stamp_ = statStamp(path_);
    return true;
}

void DomainFile::holdUntilExit() {
    // Never unlocked: the process ends holding them.
    io_.lock();
    mu_.lock();
}

bool DomainFile::replace(const std::optional<ValueDict>& all) {
    std::lock_guard<std::mutex> io(io_);
    std::lock_guard<std::mutex> guard(mu_);
    fs::FileLock lock(path_);
    if (!lock.held()) {
        setError("could not lock " + path_ + ".lock: " + std::strerror(errno));
        return false;
    }
    if (!loadLocked(true)) return false; // moves a damaged file aside first
    // What was waiting came before the whole domain was replaced.
    waiting_.clear();
    if (!all) {
        if (cacheExists_ && !fs::removeFile(path_)) {
            setError("could not remove " + path_ + ": " + std::strerror(errno));
            return false;
        }
        cache_.clear();
        cacheExists_ = false;
        stamp_ = statStamp(path_);
        return true;
    }
    return storeLocked(*all);
}

} // namespace platform::defaults
