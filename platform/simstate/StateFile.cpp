#include "platform/simstate/StateFile.hpp"

#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <vector>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

namespace platform::simstate {

bool usableRoot(const std::string& root, std::string* why) {
    // Every change asks: the folder last found usable passes on one look
    // that finds it the same folder, still ours, private and not a link.
    struct Checked {
        std::string root;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    // Never destroyed: queue threads ask as the process ends.
    static std::mutex m;
    static Checked& last = *new Checked();
    struct stat st {};
    const auto looksUsable = [&] {
        return ::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
               (st.st_mode & (S_ISVTX | 0077)) == 0;
    };
    if (looksUsable()) {
        std::lock_guard lk(m);
        if (last.root == root && last.dev == st.st_dev && last.ino == st.st_ino) return true;
    }
    if (!fs::makePrivateDir(root, why)) return false;
    if (looksUsable()) {
        std::lock_guard lk(m);
        last = {root, st.st_dev, st.st_ino};
    }
    return true;
}

namespace {

constexpr size_t kSlots = 512;

struct Mapping {
    std::string root;
    std::atomic<uint64_t>* slots = nullptr;
};

std::mutex mapMu;
std::vector<Mapping>& mappings() {
    static auto* m = new std::vector<Mapping>();
    return *m;
}

std::atomic<uint64_t>* slotsFor(const std::string& root) {
    std::lock_guard lk(mapMu);
    for (auto& m : mappings())
        if (m.root == root) return m.slots;
    // Opened relative to the checked folder and never through a link: the
    // file is truncated and mapped, so it must be ours.
    const int dir = fs::openPrivateDir(root);
    if (dir < 0) return nullptr;
    int fd = ::openat(dir, "generations", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd < 0) return nullptr;
    const size_t bytes = kSlots * sizeof(uint64_t);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        (size_t(st.st_size) < bytes && ::ftruncate(fd, off_t(bytes)) != 0)) {
        ::close(fd);
        return nullptr;
    }
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return nullptr;
    auto* slots = static_cast<std::atomic<uint64_t>*>(p);
    mappings().push_back({root, slots});
    return slots;
}

size_t slotOf(const std::string& name) { return std::hash<std::string>{}(name) % kSlots; }

} // namespace

uint64_t generation(const std::string& root, const std::string& name) {
    auto* slots = slotsFor(root);
    // Without the mapping every read compares the stamp.
    if (!slots) return ~uint64_t(0);
    return slots[slotOf(name)].load(std::memory_order_acquire);
}

void bumpGeneration(const std::string& root, const std::string& name) {
    if (auto* slots = slotsFor(root)) slots[slotOf(name)].fetch_add(1, std::memory_order_acq_rel);
}

void reportStateProblem(const std::string& sentence) {
    static std::mutex m;
    static auto& said = *new std::set<std::string>(); // never destroyed: any thread may report at exit
    {
        std::lock_guard lk(m);
        if (!said.insert(sentence).second) return;
    }
    host::systemLog("simmac: " + sentence);
}

} // namespace platform::simstate
