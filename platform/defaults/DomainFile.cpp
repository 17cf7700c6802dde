#include "platform/defaults/DomainFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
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

size_t approxEncodedBytesOf(const Value& v) {
    // A marker, a length or a number, and an offset-table entry.
    constexpr size_t kObject = 5;
    if (auto* s = std::get_if<std::string>(&v.storage())) return kObject + s->size();
    if (auto* d = std::get_if<ValueData>(&v.storage())) return kObject + d->bytes.size();
    if (auto* a = v.asArray()) {
        size_t n = kObject;
        for (const auto& item : *a) n += 2 + approxEncodedBytesOf(item);
        return n;
    }
    if (auto* d = v.asDictionary()) {
        size_t n = kObject;
        for (const auto& [key, item] : *d) n += 4 + kObject + key.size() + approxEncodedBytesOf(item);
        return n;
    }
    return v.isNull() ? 0 : kObject + 8;
}

bool usableDomainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

enum class Load { Ok, Missing, Damaged, Unreadable };

std::string sizeText(size_t bytes) {
    // Counting stops past a domain's bound.
    return bytes > kMaxDomainBytes ? "more than " + std::to_string(kMaxDomainBytes) : "about " + std::to_string(bytes);
}

// A large binary file's values over the bounds are left out before it is
// decoded, so a huge array costs a walk over its first megabyte, not a copy
// of all of it. Absent when nothing is left out this way; the whole file is
// then decoded and bounded after.
std::optional<std::string> withoutValuesOverBounds(const std::string& bytes, std::map<std::string, size_t>& leftOut) {
    constexpr size_t kDecodedWholeBytes = size_t(64) << 10;
    leftOut.clear();
    if (bytes.size() <= kDecodedWholeBytes) return std::nullopt;
    auto entries = plist::topLevelEntries(bytes, kMaxDomainBytes);
    if (!entries) return std::nullopt;
    // As boundLoadedLocked decides: a value over its bound, then the
    // largest until the rest fits the domain's.
    std::vector<std::pair<size_t, std::string>> kept;
    size_t total = 0;
    for (auto& e : *entries) {
        const size_t size = e.bytesAtLeast + e.key.size();
        if (size > kMaxValueBytes) leftOut.emplace(std::move(e.key), size);
        else {
            total += size;
            kept.emplace_back(size, std::move(e.key));
        }
    }
    std::sort(kept.begin(), kept.end(), std::greater<>());
    for (auto& [size, key] : kept) {
        if (total <= kMaxDomainBytes) break;
        total -= size;
        leftOut.emplace(std::move(key), size);
    }
    if (leftOut.empty()) return std::nullopt;
    std::set<std::string> keys;
    for (const auto& [key, size] : leftOut) keys.insert(key);
    auto out = plist::withoutTopLevel(bytes, keys);
    if (!out) leftOut.clear();
    return out;
}

// Adds one refused value's sentence to what a write refused; `full` tells a
// domain that is full from a value too large on its own.
void noteRefused(std::string& refused, bool& full, const std::string& key, size_t bytes) {
    refused += (refused.empty() ? "" : "; ") + std::string("the value for \"") + key + "\" takes about " +
               std::to_string(bytes) + " bytes, over the limit of " +
               (bytes > kMaxValueBytes ? std::to_string(kMaxValueBytes) + " for one value"
                                       : std::to_string(kMaxDomainBytes) + " for a domain");
    full = full || bytes <= kMaxValueBytes;
}

} // namespace

size_t approxEncodedBytes(const Value& v) { return approxEncodedBytesOf(v); }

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

namespace {
// The file's folder, or the nearest folder above it that is there (the
// write makes the rest), may be written.
bool folderWritable(const std::string& path) {
    std::string folder = fs::dirName(path);
    while (!fs::exists(folder)) {
        const std::string up = fs::dirName(folder);
        if (up == folder) break;
        folder = up;
    }
    return ::access(folder.c_str(), W_OK) == 0;
}

std::mutex readsMu;
std::map<std::string, uint64_t>& readsByPath() {
    static auto* m = new std::map<std::string, uint64_t>;
    return *m;
}
void countRead(const std::string& path) {
    std::lock_guard<std::mutex> lk(readsMu);
    ++readsByPath()[path];
}

std::mutex fullNoticeMu;
std::function<void(const std::string&)>& fullNotice() {
    static auto* f = new std::function<void(const std::string&)>;
    return *f;
}

// Every view of a file in this process (a store's, its writer's) says a
// full domain, and what a load left out, once between them.
std::mutex toldMu;
bool firstToldFull(const std::string& path) {
    static auto* told = new std::set<std::string>;
    std::lock_guard<std::mutex> lk(toldMu);
    return told->insert(path).second;
}
// True when `count` values left out of `path` were not said yet.
bool firstToldLeftOut(const std::string& path, size_t count) {
    static auto* told = new std::map<std::string, size_t>;
    std::lock_guard<std::mutex> lk(toldMu);
    auto [it, fresh] = told->emplace(path, count);
    if (!fresh && it->second == count) return false;
    it->second = count;
    return true;
}

// A key in a sentence, its first 60 bytes (whole characters) when longer.
std::string quotedKey(const std::string& key) {
    size_t cut = std::min<size_t>(key.size(), 60);
    while (cut < key.size() && cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + key.substr(0, cut) + (cut < key.size() ? "\u2026\"" : "\"");
}

// A few of the keys, for a sentence that must stay one line.
std::string someKeys(const std::map<std::string, size_t>& keys) {
    std::vector<std::pair<size_t, const std::string*>> bySize;
    for (const auto& [key, bytes] : keys) bySize.emplace_back(bytes, &key);
    const size_t shown = std::min<size_t>(3, bySize.size());
    std::partial_sort(bySize.begin(), bySize.begin() + long(shown), bySize.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string out;
    for (size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + quotedKey(*bySize[i].second);
    if (bySize.size() > shown) out += " and " + std::to_string(bySize.size() - shown) + " more";
    return out;
}
} // namespace

void DomainFile::setFullDomainNotice(std::function<void(const std::string& sentence)> notice) {
    std::lock_guard<std::mutex> lk(fullNoticeMu);
    fullNotice() = std::move(notice);
}

// The keys that take the most room, for a refusal that says what fills the domain.
std::string DomainFile::fillsLocked() const {
    std::vector<std::pair<size_t, const std::string*>> sizes;
    sizes.reserve(cache_.size());
    for (const auto& [key, v] : cache_) sizes.emplace_back(approxEncodedBytes(v) + key.size(), &key);
    const size_t shown = std::min<size_t>(3, sizes.size());
    std::partial_sort(sizes.begin(), sizes.begin() + long(shown), sizes.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string out = "it holds " + std::to_string(cache_.size()) + (cache_.size() == 1 ? " key" : " keys") +
                      " taking about " + std::to_string(bytesWithWaitingLocked()) + " bytes";
    for (size_t i = 0; i < shown; ++i)
        out += std::string(i ? ", " : ", the largest ") + quotedKey(*sizes[i].second) + " (" +
               std::to_string(sizes[i].first) + " bytes)";
    return out;
}

// A full domain refuses every later write of a new key: it is said once in
// this process, naming what fills it, and later refusals are only kept in
// lastError().
void DomainFile::refuseLocked(const std::string& refused, bool full) {
    const std::string sentence = path_ + ": " + refused + "; not written";
    lastRefusalFull_ = full;
    if (!full) return setError(sentence);
    if (toldFull_ || !firstToldFull(path_)) {
        toldFull_ = true;
        error_ = sentence;
        return;
    }
    toldFull_ = true;
    setError(sentence + "; " + fillsLocked() + ". Later values that do not fit are not written either");
    std::function<void(const std::string&)> notice;
    {
        std::lock_guard<std::mutex> lk(fullNoticeMu);
        notice = fullNotice();
    }
    if (notice) notice(error_);
}

std::string DomainFile::lastError() const {
    std::lock_guard<std::mutex> guard(mu_);
    return error_;
}

bool DomainFile::lastRefusalFull() const {
    std::lock_guard<std::mutex> guard(mu_);
    return lastRefusalFull_;
}

void DomainFile::setReadOnly() {
    std::lock_guard<std::mutex> guard(mu_);
    readOnly_ = true;
}

FileStamp DomainFile::stamp() const {
    std::lock_guard<std::mutex> guard(mu_);
    return stamp_;
}

uint64_t DomainFile::fileReadsForTests(const std::string& path) {
    std::lock_guard<std::mutex> lk(readsMu);
    auto it = readsByPath().find(path);
    return it == readsByPath().end() ? 0 : it->second;
}

// Loads the file into the cache. A damaged file is moved aside, but only while
// holding the file lock and only when it is still the same file: another
// process may have replaced it meanwhile.
bool DomainFile::loadLocked(bool underFileLock) {
    Load outcome = Load::Ok;
    std::map<std::string, size_t> leftOut;
    for (int attempt = 0; attempt < 3; ++attempt) {
        leftOut.clear();
        countRead(path_);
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
        std::optional<Value> v;
        if (s.damaged.empty()) {
            auto within = format_ == Format::Plist ? withoutValuesOverBounds(s.bytes, leftOut) : std::nullopt;
            v = decode(within ? *within : s.bytes, &why);
        }
        if (v && v->asDictionary()) {
            // Moved out of the decoded value this function owns, not copied.
            cache_ = std::move(const_cast<ValueDict&>(*v->asDictionary()));
            cacheExists_ = true;
            outcome = Load::Ok;
            break;
        }
        if (v) why = "its top level is not a dictionary";
        leftOut.clear();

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
    damagedLoad_ = outcome == Load::Damaged;
    boundLoadedLocked(std::move(leftOut));
    return readable_;
}

// Values over the bounds are left out of what this process reads; the file
// keeps them until the next write keeps a copy of it aside.
void DomainFile::boundLoadedLocked(std::map<std::string, size_t> leftOut) {
    refused_ = std::move(leftOut);
    cacheBytes_ = 0;
    std::vector<std::pair<size_t, std::string>> sizes;
    for (const auto& [key, v] : cache_) {
        const size_t bytes = approxEncodedBytes(v) + key.size();
        if (bytes > kMaxValueBytes) refused_.emplace(key, bytes);
        else {
            cacheBytes_ += bytes;
            sizes.emplace_back(bytes, key);
        }
    }
    // Over the domain's bound: the largest go first.
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    for (const auto& [bytes, key] : sizes) {
        if (cacheBytes_ <= kMaxDomainBytes) break;
        refused_.emplace(key, bytes);
        cacheBytes_ -= bytes;
    }
    size_t overOne = 0;
    for (const auto& [key, bytes] : refused_) {
        cache_.erase(key);
        if (bytes > kMaxValueBytes) ++overOne;
    }
    if (refused_.empty()) return;
    // One sentence for the whole load: a full domain leaves out thousands.
    std::string sentence;
    if (refused_.size() == 1) {
        const auto& [key, bytes] = *refused_.begin();
        sentence = path_ + ": the value of \"" + key + "\" takes " + sizeText(bytes) + " bytes, over the limit of " +
                   std::to_string(bytes > kMaxValueBytes ? kMaxValueBytes : kMaxDomainBytes) +
                   (bytes > kMaxValueBytes ? " for one value" : " for a domain") + "; it is read as absent and kept";
    } else {
        const size_t overDomain = refused_.size() - overOne;
        std::string over;
        if (overOne) over = std::to_string(overOne) + " over the limit of " + std::to_string(kMaxValueBytes) + " bytes for one value";
        if (overDomain)
            over += (over.empty() ? "" : ", ") + std::to_string(overDomain) + " past the limit of " +
                    std::to_string(kMaxDomainBytes) + " bytes for a domain";
        sentence = path_ + ": " + std::to_string(refused_.size()) + " values are read as absent and kept (" + over +
                   "): " + someKeys(refused_);
    }
    sentence += "; the next write keeps the file as it is beside it, as " + fs::baseName(path_) +
                ".refused-<time>, and leaves them out";
    if (firstToldLeftOut(path_, refused_.size())) setError(sentence);
    else error_ = sentence;
}

// Before a write leaves the refused values out, the file as it is now is
// kept beside it, byte for byte.
bool DomainFile::keepRefusedAsideLocked() {
    if (refused_.empty()) return true;
    auto bytes = fs::readFile(path_);
    if (!bytes) {
        setError("could not keep " + path_ + " aside: " + std::strerror(errno));
        return false;
    }
    const auto stamp = static_cast<long long>(Clock::wall());
    std::string aside = path_ + ".refused-" + std::to_string(stamp);
    for (int i = 1; fs::exists(aside); ++i) aside = path_ + ".refused-" + std::to_string(stamp) + "-" + std::to_string(i);
    if (auto w = fs::writeAtomic(aside, *bytes, 0600); !w) {
        setError("could not keep " + path_ + " aside: " + w.error);
        return false;
    }
    setError(path_ + ": " + (refused_.size() == 1 ? std::string("one value") : std::to_string(refused_.size()) + " values") +
             " over the limit (" + someKeys(refused_) + ") kept in " + aside + " and left out of the file");
    return true;
}

// The value as a read of the file gives it back, from an encoding of this
// key alone (numbers as number objects, nulls left out). Absent when it
// cannot be stored.
std::optional<Value> DomainFile::asStored(const std::string& key, const Value& v) const {
    if (v.isNull()) return std::nullopt;
    auto back = decode(encode(ValueDict{{key, v}}), nullptr);
    const Value* stored = back ? back->find(key) : nullptr;
    if (!stored) return std::nullopt;
    return *stored;
}

void DomainFile::refreshLocked() {
    if (loaded_ && statStamp(path_) == stamp_) return;
    if (!loadLocked(false)) return; // unreadable: what waits is kept
    // A damaged file tells nothing about who changed a key: what waits is
    // kept, made over the fresh file it goes into.
    if (damagedLoad_) {
        for (auto& [key, made] : waiting_)
            for (auto& m : made) m.base = std::nullopt;
        return;
    }
    followNewerLocked();
}

void DomainFile::refresh() {
    std::lock_guard<std::mutex> guard(mu_);
    refreshLocked();
}

void DomainFile::followNewerLocked() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto c = cache_.find(it->first);
        const std::optional<Value> now = c == cache_.end() ? std::nullopt : std::optional<Value>(c->second);
        // This process's own write landing now is no one else's change.
        bool oursLanded = false;
        const std::optional<Value>* oursOver = nullptr;
        if (landing_) {
            auto v = landingValues_.find(it->first);
            auto b = landingBases_.find(it->first);
            if (v != landingValues_.end() && b != landingBases_.end()) {
                oursLanded = same(v->second, now);
                oursOver = &b->second;
            }
        }
        auto& made = it->second;
        made.erase(std::remove_if(made.begin(), made.end(),
                                  [&](const Made& m) {
                                      return !same(m.base, now) && !(oursLanded && same(m.base, *oursOver));
                                  }),
                   made.end());
        it = made.empty() ? waiting_.erase(it) : std::next(it);
    }
}

void DomainFile::overlayWaitingLocked(ValueDict& all) const {
    for (const auto& [key, changes] : waiting_) {
        const auto& v = changes.back().value;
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
    if (auto w = waiting_.find(key); w != waiting_.end()) return w->second.back().value;
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
}

bool DomainFile::write(const Changes& changes, fs::Durability durability) {
    std::lock_guard<std::mutex> io(io_);
    return writeLocked(changes, {}, nullptr, durability);
}

bool DomainFile::writeLocked(const Changes& changes, const Changes& expected, std::set<std::string>* keptTheirs,
                             fs::Durability durability) {
    std::lock_guard<std::mutex> guard(mu_);
    fs::FileLock lock(path_);
    if (!lock.held()) {
        setError("could not lock " + path_ + ".lock: " + std::strerror(errno));
        return false;
    }
    // A file we could not read is never written over; one unchanged since
    // this process last read or wrote it is not decoded again.
    bool movedAside = false;
    if (!(loaded_ && readable_ && statStamp(path_) == stamp_)) {
        if (!loadLocked(true)) return false;
        movedAside = damagedLoad_;
    }
    // Changes still waiting came first; the cache is changed in place and
    // put back if the file cannot be written.
    Changes all, expect;
    for (const auto& [key, made] : waiting_) {
        all.insert_or_assign(key, made.back().value);
        expect.insert_or_assign(key, made.back().base);
    }
    for (const auto& [key, v] : changes) {
        all.insert_or_assign(key, v && !v->isNull() ? v : std::nullopt);
        expect.erase(key); // written now: nothing came after it
    }
    for (const auto& [key, base] : expected) expect.insert_or_assign(key, base);
    if (movedAside) expect.clear(); // nothing newer to keep in a file moved aside
    std::map<std::string, std::optional<Value>> undo;
    const size_t bytesBefore = cacheBytes_;
    std::string refusedNow;
    bool full = false;
    bool keptAny = false;
    for (auto& [key, v] : all) {
        auto it = cache_.find(key);
        // Another process changed the key after this change was made: its
        // value is the newer one.
        if (auto e = expect.find(key);
            e != expect.end() && !same(e->second, it == cache_.end() ? std::nullopt : std::optional<Value>(it->second))) {
            if (keptTheirs) keptTheirs->insert(key);
            keptAny = true;
            continue;
        }
        const size_t oldBytes = it == cache_.end() ? 0 : approxEncodedBytes(it->second) + key.size();
        std::optional<Value> stored = v ? asStored(key, *v) : std::nullopt;
        if (stored) {
            const size_t bytes = approxEncodedBytes(*stored) + key.size();
            const size_t rest = cacheBytes_ > oldBytes ? cacheBytes_ - oldBytes : 0;
            if (bytes > kMaxValueBytes || rest + bytes > kMaxDomainBytes) {
                noteRefused(refusedNow, full, key, bytes);
                continue;
            }
        }
        if (!undo.count(key)) undo.emplace(key, it == cache_.end() ? std::nullopt : std::optional<Value>(it->second));
        cacheBytes_ = cacheBytes_ > oldBytes ? cacheBytes_ - oldBytes : 0;
        if (stored) {
            cacheBytes_ += approxEncodedBytes(*stored) + key.size();
            cache_.insert_or_assign(key, std::move(*stored));
        } else if (it != cache_.end()) {
            cache_.erase(it);
        }
        refused_.erase(key); // written afresh: the old value is no longer kept
    }
    const auto putBack = [&] {
        for (auto& [key, old] : undo) {
            if (old) cache_.insert_or_assign(key, std::move(*old));
            else cache_.erase(key);
        }
        cacheBytes_ = bytesBefore;
    };
    bool ok = true;
    const bool nothingToStore = undo.empty() && refused_.empty() && (!refusedNow.empty() || keptAny);
    if (!nothingToStore && (cacheExists_ || !cache_.empty())) {
        if (!keepRefusedAsideLocked() || !storeLocked(cache_, durability)) {
            putBack();
            // The file is as it was: what it holds over the bounds still is.
            loaded_ = false;
            return false;
        }
        refused_.clear();
    }
    waiting_.clear();
    if (!refusedNow.empty()) {
        refuseLocked(refusedNow, full);
        ok = false;
    }
    return ok;
}

size_t DomainFile::bytesOfKeyLocked(const std::string& key) const {
    if (auto w = waiting_.find(key); w != waiting_.end()) {
        const auto& v = w->second.back().value;
        return v ? approxEncodedBytes(*v) + key.size() : 0;
    }
    auto it = cache_.find(key);
    return it == cache_.end() ? 0 : approxEncodedBytes(it->second) + key.size();
}

size_t DomainFile::bytesWithWaitingLocked() const {
    size_t total = cacheBytes_;
    for (const auto& [key, made] : waiting_) {
        auto it = cache_.find(key);
        const size_t before = it == cache_.end() ? 0 : approxEncodedBytes(it->second) + key.size();
        const auto& v = made.back().value;
        total = total - std::min(total, before) + (v ? approxEncodedBytes(*v) + key.size() : 0);
    }
    return total;
}

DomainFile::Changes DomainFile::fittingLocked(const Changes& changes, std::string& refusedNow, bool& full) {
    Changes accepted;
    size_t total = bytesWithWaitingLocked();
    for (const auto& [key, v] : changes) {
        const size_t rest = total - std::min(total, bytesOfKeyLocked(key));
        std::optional<Value> stored = v ? asStored(key, *v) : std::nullopt;
        const size_t bytes = stored ? approxEncodedBytes(*stored) + key.size() : 0;
        if (stored && (bytes > kMaxValueBytes || rest + bytes > kMaxDomainBytes)) {
            noteRefused(refusedNow, full, key, bytes);
            continue;
        }
        total = rest + bytes;
        accepted.insert_or_assign(key, std::move(stored));
    }
    return accepted;
}

bool DomainFile::writeKeys(const Changes& changes, Behind behind, fs::Durability durability) {
    Changes accepted;
    std::string refusedNow;
    bool full = false;
    bool atOnce = false;
    {
        std::lock_guard<std::mutex> guard(mu_);
        refreshLocked();
        // A store's set leaves the domain to the writer whatever its size: a
        // busy disk's fsync or rename never holds up the caller.
        atOnce = weak_from_this().expired() || !loaded_ || !readable_ ||
                 (behind == Behind::WhenLarge && cacheBytes_ <= kWriteAtOnceBytes && refused_.empty());
        if (!atOnce) {
            // What write() would refuse before it encodes, told now.
            if (!folderWritable(path_)) {
                setError("could not write " + path_ + ": " + std::strerror(errno));
                return false;
            }
            accepted = fittingLocked(changes, refusedNow, full);
            if (!refusedNow.empty()) refuseLocked(refusedNow, full);
            // Queued under the same look at the file the checks took.
            if (auto self = weak_from_this().lock(); self && !accepted.empty()) queueLocked(self, accepted);
        }
    }
    if (atOnce) return write(changes, durability);
    return refusedNow.empty();
}

bool DomainFile::writeSoon(const Changes& changes) {
    if (changes.empty()) return true;
    auto self = weak_from_this().lock();
    if (!self) return write(changes);
    std::lock_guard<std::mutex> guard(mu_);
    // What the file holds now is what each change is made over.
    refreshLocked();
    // What the write would refuse is refused now, so the caller hears of it
    // and nothing reads back that the file will never hold.
    std::string refusedNow;
    bool full = false;
    const Changes accepted = fittingLocked(changes, refusedNow, full);
    if (!refusedNow.empty()) refuseLocked(refusedNow, full);
    if (!accepted.empty()) queueLocked(self, accepted);
    return refusedNow.empty();
}

void DomainFile::queueLocked(const std::shared_ptr<DomainFile>& self, const Changes& changes) {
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
        if (v && approxEncodedBytes(*v) + key.size() > kMaxValueBytes) {
            setError(path_ + ": the value for \"" + key + "\" takes about " +
                     std::to_string(approxEncodedBytes(*v) + key.size()) + " bytes, over the limit of " +
                     std::to_string(kMaxValueBytes) + " for one value; not written");
            continue;
        }
        // As a read of the file would give it back.
        std::optional<Value> value = v && !v->isNull() ? std::optional<Value>(v->asSystemValue()) : std::nullopt;
        auto c = cache_.find(key);
        std::optional<Value> base = c == cache_.end() ? std::nullopt : std::optional<Value>(c->second);
        auto& made = waiting_[key];
        // Within one job only a key's last change lands.
        if (!made.empty() && made.back().serial >= jobFirst_) made.back() = {serial, std::move(value), std::move(base)};
        else made.push_back({serial, std::move(value), std::move(base)});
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
    Changes batch, expected;
    {
        std::lock_guard<std::mutex> guard(mu_);
        // Each key as its last change up to the cutoff left it.
        for (const auto& [key, made] : waiting_) {
            const Made* last = nullptr;
            for (const auto& m : made)
                if (m.serial <= cutoff) last = &m;
            if (!last) continue;
            batch.emplace(key, last->value);
            expected.emplace(key, last->base);
        }
        if (batch.empty()) return true;
        if (!writer_) {
            writer_ = std::make_unique<DomainFile>(path_, format_);
            // Starts from what this view has read: the file is read again
            // only when it changed since.
            if (loaded_ && readable_) {
                writer_->loaded_ = true;
                writer_->readable_ = true;
                writer_->stamp_ = stamp_;
                writer_->cache_ = cache_;
                writer_->cacheExists_ = cacheExists_;
                writer_->cacheBytes_ = cacheBytes_;
                writer_->refused_ = refused_;
            }
            writer_->readOnly_ = readOnly_;
        }
        landing_ = true;
        landingValues_ = batch;
        landingBases_ = expected;
    }
    // The disk write, with only io_ held: readers go on meanwhile.
    std::set<std::string> keptTheirs;
    bool ok = false;
    {
        std::lock_guard<std::mutex> wio(writer_->io_);
        ok = writer_->writeLocked(batch, expected, &keptTheirs, fs::Durability::Synced);
    }
    std::optional<ValueDict> written;
    FileStamp stamp;
    size_t writtenBytes = 0;
    std::map<std::string, size_t> writtenRefused;
    bool writtenExists = false;
    {
        // A value refused leaves the others written; a failed disk write
        // leaves the writer's view unloaded.
        std::lock_guard<std::mutex> w(writer_->mu_);
        if (writer_->loaded_ && writer_->readable_) written = writer_->cache_;
        writtenExists = writer_->cacheExists_;
        stamp = writer_->stamp_;
        writtenBytes = writer_->cacheBytes_;
        writtenRefused = writer_->refused_;
    }
    ValueDict replaced; // freed once mu_ is let go: a large domain takes a while
    std::lock_guard<std::mutex> guard(mu_);
    landing_ = false;
    landingValues_.clear();
    landingBases_.clear();
    // What this write took; later changes still wait (a failed write drops
    // its own).
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto& made = it->second;
        made.erase(std::remove_if(made.begin(), made.end(), [&](const Made& m) { return m.serial <= cutoff; }),
                   made.end());
        it = made.empty() ? waiting_.erase(it) : std::next(it);
    }
    if (!ok) error_ = writer_->lastError(); // the writer's view has logged it
    if (!written) return ok;
    // The file as written, so this view need not read it again. A write by
    // another process meanwhile leaves the stamp behind: the next read
    // reads the file again.
    replaced.swap(cache_);
    cache_ = std::move(*written);
    cacheBytes_ = writtenBytes;
    refused_ = std::move(writtenRefused);
    cacheExists_ = writtenExists;
    readable_ = true;
    loaded_ = true;
    stamp_ = stamp;
    // Later changes made over the value this write replaced are made over
    // this write's value now; any other difference came from elsewhere.
    for (auto& [key, made] : waiting_) {
        auto e = expected.find(key);
        if (e == expected.end() || keptTheirs.count(key)) continue;
        auto c = cache_.find(key);
        const std::optional<Value> now = c == cache_.end() ? std::nullopt : std::optional<Value>(c->second);
        for (auto& m : made)
            if (same(m.base, e->second)) m.base = now;
    }
    followNewerLocked();
    return ok;
}

void DomainFile::flushAll() { fs::WriteBehind::drain(); }

// Writes the dictionary, which the caller has put in the cache as a read of
// the file gives it back.
bool DomainFile::storeLocked(const ValueDict& all, fs::Durability durability) {
    if (auto w = fs::writeAtomic(path_, encode(all), 0600, durability); !w) {
        setError(w.error);
        return false;
    }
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
    // What was waiting came before the whole domain was replaced, and
    // nothing the file held is kept.
    waiting_.clear();
    refused_.clear();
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
    if (!storeLocked(*all)) return false;
    auto stored = decode(encode(*all), nullptr);
    cache_ = stored && stored->asDictionary() ? std::move(const_cast<ValueDict&>(*stored->asDictionary())) : ValueDict{};
    boundLoadedLocked();
    return true;
}

} // namespace platform::defaults
