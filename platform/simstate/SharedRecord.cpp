#include "platform/simstate/SharedRecord.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/fs/Fs.hpp"

namespace platform::simstate {

namespace {
// The magic word, the sequence number, then the values: one page.
constexpr size_t kHead = 2;
constexpr size_t kMappedBytes = 4096;
static_assert((SharedRecord::kMaxWords + kHead) * sizeof(uint64_t) <= kMappedBytes);
// What a reader gives a writer under way: spins, then short sleeps. It
// never waits on the owner's lock, which its own thread may hold.
constexpr int kSpins = 200;
constexpr int kNaps = 200; // of 100 us

// Reads between two checks that the mapped file is still the one in the folder.
constexpr unsigned kReadsPerCheck = 256;
} // namespace

struct SharedRecord::Map {
    std::string root;
    dev_t dev = 0;
    ino_t ino = 0;
    std::atomic<uint64_t>* w = nullptr;
};

SharedRecord::SharedRecord(std::string fileName, uint64_t magic, size_t words)
    : name_(std::move(fileName)), magic_(magic),
      words_(words < kMaxWords ? words : kMaxWords) {}

SharedRecord::~SharedRecord() {
    if (map_) {
        ::munmap(static_cast<void*>(map_->w), kMappedBytes);
        delete map_;
    }
}

SharedRecord::Map* SharedRecord::mapFor(bool verify, bool create) {
    // The common case, the folder of the last call, costs no allocation.
    const char* named = std::getenv("ORV_SIMMAC");
    if (!verify && map_ && named && *named && map_->root == named) return map_;
    const std::string root = fs::simmacRoot();
    if (map_ && map_->root == root) {
        if (!verify) return map_;
        // A record removed or replaced by hand: every process maps the new one.
        struct stat st {};
        if (::lstat(fs::join(root, name_).c_str(), &st) == 0 && st.st_dev == map_->dev && st.st_ino == map_->ino)
            return map_;
    }
    if (map_) {
        ::munmap(static_cast<void*>(map_->w), kMappedBytes);
        delete map_;
        map_ = nullptr;
    }
    // A reader of a record nobody made yet (no input posted on this
    // simulated Mac) asks once per read: one look, not the checked open.
    missing_ = false;
    if (struct stat st {}; !create && ::lstat(fs::join(root, name_).c_str(), &st) != 0) {
        missing_ = errno == ENOENT;
        return nullptr;
    }
    // Opened relative to the checked folder and never through a link: the
    // file is grown and mapped, so it must be ours.
    const int dir = fs::openPrivateDir(root);
    if (dir < 0) return nullptr;
    const int fd =
        ::openat(dir, name_.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        (size_t(st.st_size) < kMappedBytes && (!create || ::ftruncate(fd, off_t(kMappedBytes)) != 0))) {
        ::close(fd);
        return nullptr;
    }
    void* p = ::mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return nullptr;
    map_ = new Map{root, st.st_dev, st.st_ino, static_cast<std::atomic<uint64_t>*>(p)};
    readsSinceCheck_ = 0;
    return map_;
}

std::optional<uint64_t> SharedRecord::copy(Map* m, uint64_t* out, bool locked) {
    std::atomic<uint64_t>* w = m->w;
    for (int spin = 0;; ++spin) {
        const uint64_t before = w[1].load(std::memory_order_acquire);
        if (before & 1) {
            if (locked) return std::nullopt; // its writer died halfway
            if (spin < kSpins) std::this_thread::yield();
            else if (spin < kSpins + kNaps) std::this_thread::sleep_for(std::chrono::microseconds(100));
            else return std::nullopt; // its writer died halfway
            continue;
        }
        const uint64_t magic = w[0].load(std::memory_order_relaxed);
        for (size_t i = 0; i < words_; ++i) out[i] = w[kHead + i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (w[1].load(std::memory_order_relaxed) != before) continue;
        if (before == 0 || magic != magic_) return std::nullopt;
        return before;
    }
}

std::optional<uint64_t> SharedRecord::read(uint64_t* out, bool* missing) {
    std::lock_guard lk(mu_);
    const bool verify = ++readsSinceCheck_ >= kReadsPerCheck;
    if (verify) readsSinceCheck_ = 0;
    Map* m = mapFor(verify, false);
    if (missing) *missing = !m && missing_;
    if (!m) return std::nullopt;
    return copy(m, out, false);
}

std::optional<uint64_t> SharedRecord::readLocked(uint64_t* out) {
    std::lock_guard lk(mu_);
    Map* m = mapFor(true, false);
    if (!m) return std::nullopt;
    return copy(m, out, true);
}

std::optional<uint64_t> SharedRecord::write(const uint64_t* words) {
    std::lock_guard lk(mu_);
    // The file was looked at by the read before it, under the same lock.
    Map* m = mapFor(false, false);
    if (!m) return std::nullopt;
    std::atomic<uint64_t>* w = m->w;
    // Odd while writing; one a writer left odd is passed over.
    const uint64_t odd = (w[1].load(std::memory_order_relaxed) + 1) | 1;
    w[1].store(odd, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    w[0].store(magic_, std::memory_order_relaxed);
    for (size_t i = 0; i < words_; ++i) w[kHead + i].store(words[i], std::memory_order_relaxed);
    w[1].store(odd + 1, std::memory_order_release);
    return odd + 1;
}

bool SharedRecord::make() {
    std::lock_guard lk(mu_);
    return mapFor(true, true) != nullptr;
}

} // namespace platform::simstate
