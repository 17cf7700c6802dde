#include "platform/sampler/StackSampler.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Ending.hpp"

namespace platform::sampler {
namespace {

// The handler writes at most this many entries; callers get at most what they ask.
constexpr int kFrameCap = 128;

enum State : int { Idle = 0, Requested = 1, Writing = 2, Done = 3, Broken = 4 };

// Everything the signal handler touches lives here, allocated once.
struct HandlerShared {
    std::atomic<int> state{Idle};
    uint64_t frames[kFrameCap];
    int count = 0;
    sem_t done;
};

HandlerShared& shared() {
    static HandlerShared* s = [] {
        auto* p = new HandlerShared();
        sem_init(&p->done, 0, 0);
        return p;
    }();
    return *s;
}

std::atomic<bool> gHaveThread{false};
std::atomic<pthread_t> gThread{};
std::atomic<bool> gSymbolizer{true};
std::mutex gCaptureLock; // one photograph at a time
std::once_flag gInstallOnce;
bool gInstalled = false;

int sampleSignal() { return SIGRTMIN + 5; }

struct UnwindState {
    uint64_t* out;
    int cap;
    int n;
    bool started;
};

// Frames above the signal frame are the handler's own; the first frame the
// unwinder marks as a signal frame is the interrupted instruction itself.
_Unwind_Reason_Code unwindStep(_Unwind_Context* ctx, void* arg) {
    auto* st = static_cast<UnwindState*>(arg);
    int exact = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(ctx, &exact);
    if (!st->started) {
        if (!exact) return _URC_NO_REASON;
        st->started = true;
    }
    if (ip == 0) return _URC_END_OF_STACK;
    st->out[st->n++] = ip;
    return st->n >= st->cap ? _URC_END_OF_STACK : _URC_NO_REASON;
}

uint64_t contextPc(void* uc) {
    auto* u = static_cast<ucontext_t*>(uc);
#if defined(__x86_64__)
    return static_cast<uint64_t>(u->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uint64_t>(u->uc_mcontext.pc);
#else
    (void)u;
    return 0;
#endif
}

void onSampleSignal(int, siginfo_t*, void* uc) {
    const int savedErrno = errno;
    HandlerShared& s = shared();
    int expected = Requested;
    if (!s.state.compare_exchange_strong(expected, Writing, std::memory_order_acq_rel)) {
        errno = savedErrno; // a late signal for a photograph already given up
        return;
    }
    UnwindState st{s.frames, kFrameCap, 0, false};
    _Unwind_Backtrace(unwindStep, &st);
    if (!st.started || st.n == 0) {
        // The unwinder could not cross the signal frame: the instruction alone.
        const uint64_t pc = contextPc(uc);
        st.n = pc ? 1 : 0;
        if (pc) s.frames[0] = pc;
    }
    s.count = st.n;
    s.state.store(Done, std::memory_order_release);
    sem_post(&s.done);
    errno = savedErrno;
}

_Unwind_Reason_Code countStep(_Unwind_Context*, void* arg) {
    ++*static_cast<int*>(arg);
    return _URC_NO_REASON;
}

void installHandler() {
    shared();
    // Resolve the unwinder's lazy bindings now, outside any handler.
    int frames = 0;
    _Unwind_Backtrace(countStep, &frames);
    struct sigaction sa {};
    sa.sa_sigaction = onSampleSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    gInstalled = sigaction(sampleSignal(), &sa, nullptr) == 0;
}

bool semWaitUntil(sem_t* sem, const timespec& deadline) {
    for (;;) {
        if (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) == 0) return true;
        if (errno != EINTR) return false;
    }
}

timespec deadlineAfter(double seconds) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto add = static_cast<int64_t>(seconds * 1e9);
    int64_t ns = ts.tv_nsec + add % 1'000'000'000;
    ts.tv_sec += static_cast<time_t>(add / 1'000'000'000 + ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return ts;
}

uint64_t ownImageBase() {
    static const uint64_t base = imageBaseOf(reinterpret_cast<const void*>(&ownImageBase));
    return base;
}

std::string hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// Sampling runs in flight (tests wait for their files).
std::mutex gSamplesLock;
std::condition_variable gSamplesDone;
int gSamplesRunning = 0;

} // namespace

bool rememberThread(pthread_t thread) {
    std::call_once(gInstallOnce, installHandler);
    if (!gInstalled) return false;
    gThread.store(thread, std::memory_order_release);
    gHaveThread.store(true, std::memory_order_release);
    return true;
}

bool rememberCurrentThread() { return rememberThread(pthread_self()); }

bool threadRemembered() { return gHaveThread.load(std::memory_order_acquire); }

bool isRememberedThread() {
    return threadRemembered() && pthread_equal(gThread.load(std::memory_order_acquire), pthread_self());
}

int capture(uint64_t* out, int max, double timeout) {
    if (!out || max <= 0 || !threadRemembered()) return 0;
    std::lock_guard<std::mutex> lock(gCaptureLock);
    HandlerShared& s = shared();
    if (s.state.load() == Broken) return 0;
    while (sem_trywait(&s.done) == 0) {
    }
    s.state.store(Requested, std::memory_order_release);
    if (pthread_kill(gThread.load(std::memory_order_acquire), sampleSignal()) != 0) {
        s.state.store(Idle);
        return 0;
    }
    if (!semWaitUntil(&s.done, deadlineAfter(timeout))) {
        int expected = Requested;
        if (s.state.compare_exchange_strong(expected, Idle)) return 0; // never delivered
        // The handler is writing right now: it finishes in microseconds.
        if (!semWaitUntil(&s.done, deadlineAfter(1.0))) {
            s.state.store(Broken); // never reuse a buffer a handler may still write
            return 0;
        }
    }
    const int n = std::min(s.count, max);
    std::memcpy(out, s.frames, sizeof(uint64_t) * static_cast<size_t>(n));
    s.state.store(Idle, std::memory_order_release);
    return n;
}

namespace {

struct FileSymbol {
    std::string name;
    uint64_t offset = 0; // from the image's load address
};

bool readAt(int fd, void* out, size_t size, uint64_t at) {
    auto* p = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
        at += uint64_t(n);
    }
    return true;
}

// The main program exports none of its own symbols (that table would stay
// mapped for the whole run): its functions are named from the symbol table
// of its file, read when a photograph is named. One pass over the table names
// every offset asked; what is not found stays unnamed.
std::vector<std::optional<FileSymbol>> fileSymbols(const std::string& path, const std::vector<uint64_t>& offsets) {
    std::vector<std::optional<FileSymbol>> out(offsets.size());
    if (offsets.empty() || path.empty()) return out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    Elf64_Ehdr eh{};
    if (!readAt(fd, &eh, sizeof eh, 0) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
        eh.e_shnum > 4096 || eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum > 256)
        return out;
    // Symbol values are link-time addresses: the first loaded segment's
    // address is where the load address points (0 for a position-independent one).
    std::vector<Elf64_Phdr> ph(eh.e_phnum);
    if (!readAt(fd, ph.data(), ph.size() * sizeof(Elf64_Phdr), eh.e_phoff)) return out;
    uint64_t linkBase = UINT64_MAX;
    for (const auto& p : ph)
        if (p.p_type == PT_LOAD) linkBase = std::min(linkBase, p.p_vaddr - p.p_offset);
    if (linkBase == UINT64_MAX) return out;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    if (!readAt(fd, sh.data(), sh.size() * sizeof(Elf64_Shdr), eh.e_shoff)) return out;
    const Elf64_Shdr* table = nullptr;
    for (const auto& h : sh)
        if (h.sh_type == SHT_SYMTAB) table = &h;
    if (!table || table->sh_link >= sh.size() || table->sh_entsize != sizeof(Elf64_Sym)) return out;
    const Elf64_Shdr& strings = sh[table->sh_link];

    std::vector<size_t> order(offsets.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
    std::vector<uint32_t> nameAt(offsets.size(), 0);
    std::vector<uint64_t> valueOf(offsets.size(), 0);
    std::vector<Elf64_Sym> chunk(4096);
    const uint64_t count = table->sh_size / sizeof(Elf64_Sym);
    for (uint64_t first = 0; first < count; first += chunk.size()) {
        const size_t n = size_t(std::min<uint64_t>(chunk.size(), count - first));
        if (!readAt(fd, chunk.data(), n * sizeof(Elf64_Sym), table->sh_offset + first * sizeof(Elf64_Sym))) return out;
        for (size_t k = 0; k < n; ++k) {
            const Elf64_Sym& sym = chunk[k];
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF || sym.st_size == 0 ||
                sym.st_value < linkBase)
                continue;
            const uint64_t lo = sym.st_value - linkBase;
            const uint64_t hi = lo + sym.st_size;
            auto it = std::lower_bound(order.begin(), order.end(), lo,
                                       [&](size_t i, uint64_t v) { return offsets[i] < v; });
            for (; it != order.end() && offsets[*it] < hi; ++it) {
                nameAt[*it] = sym.st_name;
                valueOf[*it] = lo;
            }
        }
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (nameAt[i] == 0 || nameAt[i] >= strings.sh_size) continue;
        char buf[1024];
        const size_t n = size_t(std::min<uint64_t>(sizeof buf, strings.sh_size - nameAt[i]));
        if (!readAt(fd, buf, n, strings.sh_offset + nameAt[i])) continue;
        const size_t length = strnlen(buf, n);
        if (length == 0 || length == n) continue; // a name longer than the buffer stays unnamed
        out[i] = FileSymbol{std::string(buf, length), valueOf[i]};
    }
    return out;
}

// What the loader alone knows.
std::optional<Symbol> loaderLookup(uint64_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0) return std::nullopt;
    Symbol sym;
    sym.imageBase = reinterpret_cast<uint64_t>(info.dli_fbase);
    // The loader names the main program by its argv[0]; use its real path.
    if (sym.imageBase == ownImageBase())
        sym.image = host::executablePath();
    else if (info.dli_fname)
        sym.image = info.dli_fname;
    if (info.dli_sname) {
        sym.name = info.dli_sname;
        sym.symbolAddress = reinterpret_cast<uint64_t>(info.dli_saddr);
    }
    return sym;
}

// The loader's answers, the main program's unnamed ones named from its file.
std::vector<std::optional<Symbol>> lookupAll(const std::vector<uint64_t>& addresses) {
    std::vector<std::optional<Symbol>> out;
    out.reserve(addresses.size());
    std::vector<size_t> unnamed;
    std::vector<uint64_t> offsets;
    for (const uint64_t a : addresses) {
        out.push_back(loaderLookup(a));
        const auto& sym = out.back();
        if (sym && sym->name.empty() && sym->imageBase == ownImageBase()) {
            unnamed.push_back(out.size() - 1);
            offsets.push_back(a - sym->imageBase);
        }
    }
    if (unnamed.empty()) return out;
    auto found = fileSymbols(out[unnamed[0]]->image, offsets);
    for (size_t i = 0; i < unnamed.size(); ++i) {
        if (!found[i]) continue;
        Symbol& sym = *out[unnamed[i]];
        sym.name = std::move(found[i]->name);
        sym.symbolAddress = sym.imageBase + found[i]->offset;
    }
    return out;
}

} // namespace

std::optional<Symbol> lookup(uint64_t address) { return std::move(lookupAll({address})[0]); }

std::vector<std::optional<Symbol>> lookup(const std::vector<uint64_t>& addresses) { return lookupAll(addresses); }

uint64_t imageBaseOf(const void* address) {
    Dl_info info{};
    if (dladdr(const_cast<void*>(address), &info) == 0) return 0;
    return reinterpret_cast<uint64_t>(info.dli_fbase);
}

std::string demangle(const std::string& name) {
    if (name.rfind("_Z", 0) != 0) return name;
    int status = 0;
    char* out = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !out) {
        std::free(out);
        return name;
    }
    std::string result(out);
    std::free(out);
    return result;
}

// The addresses are looked up in this process directly: the image loaded at
// `loadAddress` is one of ours, so `exe` only names it.
std::vector<std::string> symbolize(const std::string& exe, uint64_t loadAddress,
                                   const std::vector<uint64_t>& addresses) {
    (void)exe;
    (void)loadAddress;
    std::vector<std::string> lines;
    lines.reserve(addresses.size());
    const auto symbols = lookupAll(addresses);
    for (size_t i = 0; i < addresses.size(); ++i) {
        const uint64_t a = addresses[i];
        const auto& sym = symbols[i];
        if (!sym || sym->name.empty()) {
            lines.push_back(hex(a) + (sym ? " (in " + fs::baseName(sym->image) + ")" : ""));
            continue;
        }
        lines.push_back(demangle(sym->name) + " (in " + fs::baseName(sym->image) + ") + " +
                        std::to_string(a - sym->symbolAddress));
    }
    return lines;
}

bool symbolizerAvailable() { return gSymbolizer.load(); }
void setSymbolizerAvailable(bool available) { gSymbolizer.store(available); }

namespace {

std::string sampleReport(int pid, double seconds, double intervalMs,
                         const std::map<std::vector<uint64_t>, int>& stacks, int taken) {
    std::string exe = host::executablePath();
    std::string text = "Sampling process " + std::to_string(pid) + " for " + std::to_string(seconds) +
                       " seconds with " + std::to_string(intervalMs) +
                       " milliseconds of run time between samples\n";
    text += "Process: " + fs::baseName(exe) + " [" + std::to_string(pid) + "]\nPath: " + exe + "\n";
    text += "Samples: " + std::to_string(taken) + "\n\nCall graph (innermost first):\n";
    std::vector<std::pair<int, const std::vector<uint64_t>*>> order;
    for (const auto& [stack, count] : stacks) order.emplace_back(count, &stack);
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    // Each address is looked up once: a second of samples holds hundreds of
    // stacks that share most of their frames, and a lookup walks the symbols.
    std::vector<uint64_t> addresses;
    for (const auto& [stack, count] : stacks) addresses.insert(addresses.end(), stack.begin(), stack.end());
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    const std::vector<std::string> names = symbolize(exe, 0, addresses);
    auto nameOf = [&](uint64_t a) -> const std::string& {
        return names[size_t(std::lower_bound(addresses.begin(), addresses.end(), a) - addresses.begin())];
    };
    for (const auto& [count, stack] : order) {
        text += "  " + std::to_string(count) + " samples:\n";
        for (uint64_t a : *stack) text += "      " + nameOf(a) + "\n";
    }
    if (order.empty()) text += "  (no stack could be read)\n";
    return text;
}

} // namespace

bool startSample(int pid, double seconds, double intervalMs, const std::string& path) {
    if (pid != ::getpid() || !threadRemembered() || seconds <= 0 || intervalMs <= 0) return false;
    {
        std::lock_guard<std::mutex> lock(gSamplesLock);
        ++gSamplesRunning;
    }
    try {
        // Cut short as the process ends: what was taken is still written.
        const bool started = ending::startThread("stack sampler", [pid, seconds, intervalMs, path] {
            // A tool of its own: it keeps real time whatever the product's clock does.
            std::map<std::vector<uint64_t>, int> stacks;
            int taken = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            uint64_t buf[64];
            while (std::chrono::steady_clock::now() < end && !ending::stopping()) {
                const int n = capture(buf, 64, std::min(0.05, seconds));
                if (n > 0) {
                    ++stacks[std::vector<uint64_t>(buf, buf + n)];
                    ++taken;
                }
                if (ending::sleepUnlessStopping(intervalMs / 1000)) break;
            }
            (void)fs::writeAtomic(path, sampleReport(pid, seconds, intervalMs, stacks, taken));
            std::lock_guard<std::mutex> lock(gSamplesLock);
            --gSamplesRunning;
            gSamplesDone.notify_all();
        });
        if (!started) {
            std::lock_guard<std::mutex> lock(gSamplesLock);
            --gSamplesRunning;
            gSamplesDone.notify_all();
            return false;
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(gSamplesLock);
        --gSamplesRunning;
        return false;
    }
    return true;
}

void waitForSamples() {
    std::unique_lock<std::mutex> lock(gSamplesLock);
    gSamplesDone.wait(lock, [] { return gSamplesRunning == 0; });
}

} // namespace platform::sampler
