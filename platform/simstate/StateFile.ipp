// Template part of StateFile.hpp.
#include <cstdlib>
#include <exception>

#include "platform/fs/Fs.hpp"

namespace platform::simstate {

// Whether the simulated Mac's folder may be used (ours, private, not a
// link); the sentence when not, reported once.
bool usableRoot(const std::string& root, std::string* why);

template <typename T>
std::string StateFile<T>::rootPath() const {
    return root_ ? root_() : fs::simmacRoot();
}

template <typename T>
std::optional<std::string> StateFile<T>::cacheRoot() const {
    if (root_) return root_();
    const char* root = std::getenv("ORV_SIMMAC");
    return root ? std::optional<std::string>(root) : std::nullopt;
}

template <typename T>
std::string StateFile<T>::path() const {
    return fs::join(rootPath(), name_);
}

template <typename T>
void StateFile<T>::note(std::string problem) {
    problem_ = problem;
    reportStateProblem(problem);
}

template <typename T>
std::string StateFile<T>::lastProblem() const {
    std::lock_guard lk(mu_);
    return problem_;
}

template <typename T>
void StateFile<T>::forget() {
    std::lock_guard lk(mu_);
    cachedRoot_.clear();
    cache_.reset();
    stamp_ = {};
    cachedPath_.clear();
    publishLocked();
}

template <typename T>
void StateFile<T>::publishLocked() {
    std::lock_guard lk(pubMu_);
    if (pub_.value == cache_ && pub_.generation == cachedGeneration_ && pub_.stamp == stamp_ &&
        pub_.root == cachedRoot_ && pub_.path == cachedPath_)
        return;
    pub_ = {cache_, cachedRoot_, cachedPath_, cachedGeneration_, stamp_};
}

template <typename T>
typename StateFile<T>::Peek StateFile<T>::peek() {
    const auto root = cacheRoot();
    std::shared_ptr<const T> value;
    uint64_t gen = 0;
    std::string lookAt; // the file, when its stamp is due a look
    FileStamp stamp;
    {
        std::lock_guard lk(pubMu_);
        // A folder refused (no counter) or another folder: read() decides.
        if (!pub_.value || !root || pub_.root != *root || pub_.path.empty() || pub_.generation == ~uint64_t(0))
            return {};
        value = pub_.value;
        gen = pub_.generation;
        if (stampDue_ || ++peeksSinceStat_ >= statEvery_) {
            stampDue_ = false;
            peeksSinceStat_ = 0;
            lookAt = pub_.path;
            stamp = pub_.stamp;
        }
    }
    bool behind = generation(*root, name_) != gen;
    if (!behind && !lookAt.empty()) behind = stampOf(lookAt) != stamp;
    return {std::move(value), behind};
}

template <typename T>
bool StateFile<T>::storeLocked(const std::shared_ptr<const T>& value, bool folderChecked) {
    const std::string p = path();
    std::string refused;
    if (!folderChecked && !usableRoot(fs::dirName(p), &refused)) {
        note(refused);
        return false;
    }
    // What is written is checked by the reader first (as a tree when the
    // file can, else by reading the text back): a value the reader would
    // refuse is never stored, so the next reader does not move it aside.
    std::string bytes;
    if (encode_) {
        auto encoded = encode_(*value);
        if (!encoded) {
            note(p + ": not written, " + encoded.error);
            return false;
        }
        bytes = std::move(*encoded.value);
    } else {
        try {
            bytes = serialize_(*value);
        } catch (const std::exception& e) {
            note(p + ": not written, it could not be encoded (" + e.what() + ")");
            return false;
        }
        if (auto back = parse_(bytes); !back) {
            note(p + ": not written, the reader would refuse it (" + back.error + ")");
            return false;
        }
    }
    auto r = fs::writeAtomic(p, bytes, 0600, fs::Durability::ReplacedOnly);
    if (!r) {
        note(p + ": " + r.error);
        return false;
    }
    stamp_ = stampOf(p);
    cachedPath_ = p;
    cache_ = value;
    const std::string root = rootPath();
    bumpGeneration(root, name_);
    cachedGeneration_ = generation(root, name_);
    return true;
}

template <typename T>
std::shared_ptr<const T> StateFile<T>::loadLocked(bool underFileLock) {
    const std::string p = path();
    if (p == cachedPath_ && cache_ && stampOf(p) == stamp_) return cache_;
    const auto read = fs::readOwnFile(p);
    const FileStamp st = read.stamp;
    if (read.status != fs::OwnRead::Status::Missing) {
        Parsed<T> parsed;
        if (read.ok()) parsed = parse_(read.bytes);
        else parsed.error = read.error;
        if (parsed) {
            cachedPath_ = p;
            stamp_ = st;
            cache_ = std::make_shared<const T>(std::move(*parsed.value));
            return cache_;
        }
        if (!underFileLock) return nullptr; // decided again under the lock
        auto aside = fs::moveAside(p);
        note(p + ": " + parsed.error + "; " +
             (aside ? "moved aside as " + fs::baseName(*aside) : std::string("could not be moved aside")) +
             ", and the simulated Mac's defaults are used instead");
        if (!aside) {
            // Never overwrite what could not be kept: run on the defaults in memory.
            cachedPath_ = p;
            stamp_ = st;
            cache_ = std::make_shared<const T>(fresh_());
            return cache_;
        }
    } else if (!underFileLock) {
        return nullptr;
    }
    auto value = std::make_shared<const T>(fresh_());
    if (!storeLocked(value)) {
        cachedPath_ = p;
        stamp_ = stampOf(p);
        cache_ = value;
    }
    return cache_;
}

template <typename T>
std::shared_ptr<const T> StateFile<T>::read() {
    std::lock_guard lk(mu_);
    auto v = readLocked();
    publishLocked();
    return v;
}

template <typename T>
std::shared_ptr<const T> StateFile<T>::readLocked() {
    // The common case: nothing changed since the last read (no system call).
    const auto root = cacheRoot();
    const bool sameRoot = cache_ && root && cachedRoot_ == *root && cachedGeneration_ != ~uint64_t(0);
    if (sameRoot && ++readsSinceStat_ < statEvery_ && generation(cachedRoot_, name_) == cachedGeneration_)
        return cache_;
    readsSinceStat_ = 0;
    // No writer counted a change: one look at the stamp finds a hand edit.
    // The folder is checked again only when something is read from it.
    if (sameRoot && !cachedPath_.empty() && generation(cachedRoot_, name_) == cachedGeneration_ &&
        stampOf(cachedPath_) == stamp_)
        return cache_;
    cachedRoot_ = root.value_or("");
    const std::string folder = rootPath();
    if (std::string refused; !usableRoot(folder, &refused)) {
        // Nothing is read or written there: the defaults serve in memory.
        note(refused);
        cachedGeneration_ = ~uint64_t(0);
        if (!cache_ || !cachedPath_.empty()) cache_ = std::make_shared<const T>(fresh_());
        cachedPath_.clear(); // the next usable read loads the file afresh
        stamp_ = {};
        return cache_;
    }
    const uint64_t gen = generation(folder, name_);
    if (auto v = loadLocked(false)) {
        cachedGeneration_ = gen;
        return v;
    }
    fs::FileLock lock(path());
    auto v = loadLocked(true);
    cachedGeneration_ = generation(folder, name_);
    return v;
}

template <typename T>
bool StateFile<T>::mutate(const std::function<bool(T&)>& change) {
    return mutateBeside([&](const std::shared_ptr<const T>&, T& copy) { return change(copy); });
}

template <typename T>
bool StateFile<T>::mutateBeside(const std::function<bool(const std::shared_ptr<const T>&, T&)>& change) {
    std::lock_guard lk(mu_);
    if (std::string refused; !usableRoot(fs::dirName(path()), &refused)) {
        note(refused);
        return false;
    }
    fs::FileLock lock(path());
    auto current = loadLocked(true);
    // The changed copy becomes the cache as it is: no second copy.
    auto copy = std::make_shared<T>(*current);
    const bool stored = change(current, *copy) && storeLocked(std::move(copy), true);
    publishLocked();
    return stored;
}

template <typename T>
bool StateFile<T>::underLock(const std::function<void(const std::shared_ptr<const T>&)>& look) {
    std::lock_guard lk(mu_);
    if (std::string refused; !usableRoot(fs::dirName(path()), &refused)) {
        note(refused);
        return false;
    }
    fs::FileLock lock(path());
    look(loadLocked(true));
    publishLocked();
    return true;
}

template <typename T>
bool StateFile<T>::reset() {
    std::lock_guard lk(mu_);
    if (std::string refused; !usableRoot(fs::dirName(path()), &refused)) {
        note(refused);
        return false;
    }
    fs::FileLock lock(path());
    const bool stored = storeLocked(std::make_shared<const T>(fresh_()), true);
    publishLocked();
    return stored;
}

} // namespace platform::simstate
