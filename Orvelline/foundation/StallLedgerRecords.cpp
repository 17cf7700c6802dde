// The stall ledger's records and its JSON-lines file: records are queued
// and written by the writer queue, rotated at 1 MB, never through a link.
#include "Orvelline/foundation/StallLedgerImpl.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/OneShot.hpp"
#include "platform/sampler/StackSampler.hpp"

namespace orv {

using namespace stall_ledger;

namespace {

std::string hexAddress(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(v));
    return buf;
}

// The platform's JSON writer escapes "/" as "\/"; a slash only ever occurs
// inside strings, so the dumped text can be rewritten as a whole.
std::string jsonLine(const json& record) {
    std::string text = record.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

json StallLedger::Impl::base(const std::string& kind) const {
    json r = json::object();
    r["v"] = 1;
    r["kind"] = kind;
    r["t"] = StallLedgerFormat::roundTo(hooks.wallNow(), 3);
    r["app"] = config.appKey;
    r["ver"] = version;
    r["pid"] = pid;
    return r;
}

// Call with the lock held.
json StallLedger::Impl::stateFieldsLocked(uint64_t nowNs) const {
    json s = json::object();
    const bool past = nowNs > startedNs && nowNs - startedNs > 60 * kSecond;
    s["phase"] = (past || launched) ? "running" : "launching";
    std::set<std::string> names;
    for (const auto& [id, span] : openSpans) names.insert(span.first);
    if (!names.empty()) s["spans"] = std::vector<std::string>(names.begin(), names.end());
    return s;
}

json StallLedger::Impl::stateFields() {
    const uint64_t n = now();
    std::lock_guard<std::mutex> l(lock);
    return stateFieldsLocked(n);
}

void StallLedger::Impl::addState(json& record, const json& state) {
    for (auto it = state.begin(); it != state.end(); ++it)
        if (!record.contains(it.key())) record[it.key()] = it.value();
}

void StallLedger::Impl::enqueue(json record, bool immediately) {
    bool dispatch = false;
    {
        std::lock_guard<std::mutex> l(lock);
        if (!running) return;
        if (pending.size() >= kPendingCap) pending.pop_front();
        pending.push_back(std::move(record));
        if (!flushScheduled || immediately) {
            flushScheduled = true;
            dispatch = true;
        }
    }
    if (!dispatch) return;
    std::weak_ptr<Impl> weak = weak_from_this();
    auto job = [weak] {
        if (auto self = weak.lock()) self->writePending();
    };
    if (immediately)
        writer.async(job);
    else
        writer.asyncAfter(2.0, job);
}

void StallLedger::Impl::setWriteError(std::string message) {
    std::lock_guard<std::mutex> l(lock);
    writeError = std::move(message);
}

bool StallLedger::Impl::ensureFolder(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        setWriteError("folder " + dir + ": a file is in the way");
        return false;
    }
    // Private, ours, and never a link to somewhere else; nor is the
    // folder holding it (a refused support folder is not written through).
    std::string why;
    if (!platform::fs::makePrivateDir(platform::fs::dirName(dir), &why) ||
        !platform::fs::makePrivateDir(dir, &why)) {
        setWriteError("folder " + dir + ": " + why);
        return false;
    }
    return true;
}

// Names the captured frames: `top` for the innermost, `ours` for up to
// six frames inside the application.
void StallLedger::Impl::symbolicate(json& record, const json& addresses) {
    // Never destroyed: the writer may still be naming frames while the process exits.
    static const std::string& root = *new std::string(StallLedgerFormat::ourRoot(platform::host::executablePath()));
    std::vector<std::string> ours;
    // Return addresses are looked up one byte back, inside their call.
    std::vector<uint64_t> lookedAt;
    for (const auto& a : addresses) {
        const uint64_t addr = a.get<uint64_t>();
        lookedAt.push_back(lookedAt.empty() ? addr : addr - 1);
    }
    const auto symbols = platform::sampler::lookup(lookedAt); // one read of the program's symbols
    size_t index = 0;
    for (const auto& a : addresses) {
        const uint64_t addr = a.get<uint64_t>();
        const uint64_t looked = lookedAt[index];
        const auto& sym = symbols[index];
        if (!sym) {
            if (index == 0) record["top"] = hexAddress(addr);
            ++index;
            continue;
        }
        const std::string image = platform::fs::baseName(sym->image);
        const std::string name = sym->name.empty()
                                     ? image + "+" + hexAddress(looked - sym->imageBase)
                                     : StallLedgerFormat::demangle(sym->name);
        if (index == 0) record["top"] = name + " (" + image + ")";
        if (!root.empty() && sym->image.rfind(root, 0) == 0 &&
            static_cast<int>(ours.size()) < kOursCap && (ours.empty() || ours.back() != name))
            ours.push_back(name);
        ++index;
    }
    record["ours"] = ours;
}

void StallLedger::Impl::writePending() {
    std::vector<json> batch;
    {
        std::lock_guard<std::mutex> l(lock);
        batch.assign(std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
        pending.clear();
        flushScheduled = false;
        if (platform::MainLoop::isMainThread() && !batch.empty()) ++mainWrites;
    }
    if (batch.empty() || !ensureFolder(folder)) return;
    std::string text;
    for (json& record : batch) {
        if (record.contains("_address")) {
            json addresses = std::move(record["_address"]);
            record.erase("_address");
            if (addresses.is_array()) symbolicate(record, addresses);
        }
        if (!record.is_object()) continue;
        text += jsonLine(record);
        text += '\n';
    }
    const std::string file = folder + "/stall-ledger.jsonl";
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) + text.size() > kRotateBytes) {
        if (::rename(file.c_str(), (folder + "/stall-ledger.1.jsonl").c_str()) != 0) {
            setWriteError("rotate " + file + ": errno " + std::to_string(errno) + "; batch of " +
                          std::to_string(batch.size()) + " dropped");
            return;
        }
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        setWriteError("open " + file + ": errno " + std::to_string(errno));
        return;
    }
    // A line cut short by an earlier failed write stays alone on its line
    // (readers skip it) instead of swallowing the first new record.
    struct stat open {};
    char last = '\n';
    if (::fstat(fd, &open) == 0 && open.st_size > 0 && ::pread(fd, &last, 1, open.st_size - 1) == 1 &&
        last != '\n')
        text.insert(text.begin(), '\n');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int err = n < 0 ? errno : EIO;
        setWriteError("write " + file + ": errno " + std::to_string(err) + ", " +
                      std::to_string(text.size() - done) + " bytes left");
        break;
    }
    ::close(fd);
}

void StallLedger::Impl::flushAndWait() {
    const uint64_t start = now();
    flushing.store(true);
    auto done = std::make_shared<platform::OneShot>();
    std::weak_ptr<Impl> weak = weak_from_this();
    writer.async([weak, done] {
        if (const uint32_t us = StallLedger::_flushDelayForTests.load())
            std::this_thread::sleep_for(std::chrono::microseconds(us));
        if (auto self = weak.lock()) self->writePending();
        done->signal();
    });
    done->waitFor(0.2); // termination never waits longer
    const uint64_t end = now();
    flushWaitNs.fetch_add(end > start ? end - start : 0);
    flushing.store(false);
}

} // namespace orv
