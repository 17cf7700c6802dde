#include "platform/defaults/DomainFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Queue.hpp"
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

struct Views {
    std::mutex mu;
    std::map<std::string, std::shared_ptr<DomainFile>> byPath;
};

// Never destroyed: the exit flush and the writer queue use them to the end.
Views& views() {
    static auto* v = new Views();
    return *v;
}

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
    auto& v = views();
    std::lock_guard<std::mutex> guard(v.mu);
    auto& slot = v.byPath[path];
    if (!slot) slot = std::make_shared<DomainFile>(path, format);
    return slot;
}

DomainFile::DomainFile(std::string path, Format format) : path_(std::move(path)), format_(format) {}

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

        // A reader holds mu_, which a writer of this process takes while it
        // holds the file lock: it only tries, and when a write is under way
        // reads as empty this time and looks again next time.
        std::optional<fs::FileLock> lock;
        if (!underFileLock) {
            lock.emplace(path_, fs::FileLock::Wait::No);
            if (!lock->held()) {
                cache_.clear();
                cacheExists_ = true;
                loaded_ = false;
                break;
            }
        }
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
    if (outcome == Load::Unreadable) return std::nullopt;
    return cache_;
}

void DomainFile::refreshLocked() {
    if (loaded_ && statStamp(path_) == stamp_) return;
    loadLocked(false);
}

void DomainFile::overlayLocked(ValueDict& d) const {
    for (const auto& [key, p] : pending_) {
        if (p.value) d.insert_or_assign(key, *p.value);
        else d.erase(key);
    }
}

ValueDict DomainFile::read() {
    std::lock_guard<std::mutex> guard(mu_);
    refreshLocked();
    ValueDict d = cache_;
    overlayLocked(d);
    return d;
}

std::optional<ValueDict> DomainFile::readIfExists() {
    std::lock_guard<std::mutex> guard(mu_);
    refreshLocked();
    const bool pendingSet =
        std::any_of(pending_.begin(), pending_.end(), [](const auto& p) { return bool(p.second.value); });
    if (!cacheExists_ && !pendingSet) return std::nullopt;
    ValueDict d = cache_;
    overlayLocked(d);
    return d;
}

std::optional<Value> DomainFile::value(const std::string& key) {
    std::lock_guard<std::mutex> guard(mu_);
    if (auto p = pending_.find(key); p != pending_.end()) return p->second.value;
    refreshLocked();
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
}

bool DomainFile::write(const Changes& changes) {
    std::lock_guard<std::mutex> order(writeMu_);
    {
        std::lock_guard<std::mutex> guard(mu_);
        for (const auto& [key, v] : changes) pending_.erase(key); // this write supersedes them
    }
    return commit(changes);
}

// A read-modify-write of the file under its lock. The file is written and
// flushed with mu_ let go, so readers of this process never wait for the
// disk; they see the pending changes until the new file is in place.
bool DomainFile::commit(const Changes& changes) {
    // The file lock comes first, outside mu_: while another process holds it
    // the readers of this one go on.
    std::optional<fs::FileLock> lock(std::in_place, path_);
    if (!lock->held()) {
        const int err = errno;
        std::lock_guard<std::mutex> guard(mu_);
        setError("could not lock " + path_ + ".lock: " + std::strerror(err));
        return false;
    }
    std::string bytes;
    {
        std::lock_guard<std::mutex> guard(mu_);
        // A file we could not read is never written over.
        auto current = loadLocked(true);
        if (!current) return false;
        ValueDict next = std::move(*current);
        for (const auto& [key, v] : changes) {
            if (v && !v->isNull()) next.insert_or_assign(key, *v);
            else next.erase(key);
        }
        if (!cacheExists_ && next.empty()) return true; // nothing to store, no file to make
        bytes = encode(next);
    }
    const auto w = fs::writeAtomic(path_, bytes, 0600);
    const FileStamp written = statStamp(path_);
    lock.reset();
    std::lock_guard<std::mutex> guard(mu_);
    if (!w) {
        setError(w.error);
        return false;
    }
    // Should another process have written since, the stamp differs and the
    // next read loads.
    cacheStoredLocked(bytes, written);
    return true;
}

// Caches what a later read of the file gives (numbers as number objects,
// nulls left out), so this process sees what others see.
void DomainFile::cacheStoredLocked(const std::string& bytes, const FileStamp& written) {
    auto stored = decode(bytes, nullptr);
    cache_ = stored && stored->asDictionary() ? *stored->asDictionary() : ValueDict{};
    cacheExists_ = true;
    loaded_ = true;
    stamp_ = written;
}

bool DomainFile::writeLater(const Changes& changes) {
    // Pending values are held as a read of the file would give them back; one
    // that cannot make the trip is written at once, as before.
    Changes stored;
    bool storable = true;
    for (const auto& [key, v] : changes) {
        if (!v || v->isNull()) {
            stored.emplace(key, std::nullopt);
            continue;
        }
        auto back = decode(encode(ValueDict{{key, *v}}), nullptr);
        const Value* inner = back ? back->find(key) : nullptr;
        if (!inner) {
            storable = false;
            break;
        }
        stored.emplace(key, *inner);
    }
    if (!storable || weak_from_this().expired()) return write(changes);

    bool now = false;
    bool schedule = false;
    {
        std::lock_guard<std::mutex> guard(mu_);
        now = failing_;
        if (!now) {
            for (auto& [key, v] : stored) pending_.insert_or_assign(key, Pending{std::move(v), nextSeq_++});
            schedule = !queued_;
            queued_ = true;
        }
    }
    if (now) {
        // The last background write failed: this one is made at once, so the
        // caller hears of a failure, and takes the kept changes with it.
        std::lock_guard<std::mutex> order(writeMu_);
        {
            std::lock_guard<std::mutex> guard(mu_);
            for (auto& [key, v] : stored) pending_.insert_or_assign(key, Pending{v, nextSeq_++});
        }
        if (flushLocked()) return true;
        std::lock_guard<std::mutex> guard(mu_);
        for (const auto& [key, v] : stored) pending_.erase(key); // does not read back
        return false;
    }
    if (schedule) {
        static const bool flushedAtExit = [] {
            std::atexit([] { DomainFile::flushAll(); });
            return true;
        }();
        (void)flushedAtExit;
        writerQueue().async([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->flush();
        });
    }
    return true;
}

bool DomainFile::flush() {
    if (held_) return false;
    std::lock_guard<std::mutex> order(writeMu_);
    return flushLocked();
}

// writeMu_ held. Changes made meanwhile stay pending for the next turn.
bool DomainFile::flushLocked() {
    std::map<std::string, Pending> batch;
    {
        std::lock_guard<std::mutex> guard(mu_);
        queued_ = false;
        if (pending_.empty()) return true;
        batch = pending_;
    }
    Changes changes;
    for (const auto& [key, p] : batch) changes.emplace(key, p.value);
    const bool ok = commit(changes);
    std::lock_guard<std::mutex> guard(mu_);
    if (!ok) {
        failing_ = true;
        host::systemLog("defaults: " + std::to_string(batch.size()) + " pending change(s) of " + path_ +
                        " are kept for the next write");
        return false;
    }
    failing_ = false;
    for (const auto& [key, p] : batch)
        if (auto it = pending_.find(key); it != pending_.end() && it->second.seq == p.seq) pending_.erase(it);
    return true;
}

SerialQueue& DomainFile::writerQueue() {
    static auto* q = new SerialQueue("com.zentrova.platform.defaults", QoS::Utility);
    return *q;
}

bool DomainFile::hasPending() const {
    std::lock_guard<std::mutex> guard(mu_);
    return !pending_.empty();
}

bool DomainFile::flushAll() {
    std::vector<std::shared_ptr<DomainFile>> all;
    {
        auto& v = views();
        std::lock_guard<std::mutex> guard(v.mu);
        for (const auto& [path, view] : v.byPath) all.push_back(view);
    }
    bool ok = true;
    for (const auto& view : all)
        if (view->hasPending() && !view->flush()) ok = false;
    return ok;
}

bool DomainFile::storeLocked(const ValueDict& all) {
    const std::string bytes = encode(all);
    if (auto w = fs::writeAtomic(path_, bytes, 0600); !w) {
        setError(w.error);
        return false;
    }
    cacheStoredLocked(bytes, statStamp(path_));
    return true;
}

void DomainFile::holdUntilExit() {
    held_ = true;
    // Never unlocked: the process ends holding them.
    writeMu_.lock();
    mu_.lock();
    pending_.clear();
}

bool DomainFile::replace(const std::optional<ValueDict>& all) {
    std::lock_guard<std::mutex> order(writeMu_);
    fs::FileLock lock(path_); // before mu_, as in commit()
    const int err = errno;
    std::lock_guard<std::mutex> guard(mu_);
    pending_.clear(); // the whole domain is replaced
    if (!lock.held()) {
        setError("could not lock " + path_ + ".lock: " + std::strerror(err));
        return false;
    }
    if (!loadLocked(true)) return false; // moves a damaged file aside first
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
