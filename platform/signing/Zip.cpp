#include "platform/signing/Zip.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/signing/Signature.hpp"

namespace platform::signing {

namespace {

using Writer = std::unique_ptr<archive, int (*)(archive*)>;

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

bool addEntry(archive* a, const std::string& path, const std::string& name, std::string* error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail(error, "cannot read " + path);
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
    archive_entry_copy_stat(e.get(), &st);
    archive_entry_set_pathname(e.get(), (S_ISDIR(st.st_mode) ? name + "/" : name).c_str());
    if (S_ISLNK(st.st_mode)) {
        auto target = linkTarget(path);
        if (!target) return fail(error, "cannot read the link " + path);
        archive_entry_set_symlink(e.get(), target->c_str());
        archive_entry_set_size(e.get(), 0);
    } else if (!S_ISREG(st.st_mode)) {
        archive_entry_set_size(e.get(), 0);
    }
    if (archive_write_header(a, e.get()) != ARCHIVE_OK) return fail(error, archive_error_string(a));
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return fail(error, "cannot read " + path);
        char buf[1 << 16];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            if (archive_write_data(a, buf, size_t(n)) < 0) {
                ::close(fd);
                return fail(error, archive_error_string(a));
            }
        ::close(fd);
        if (n < 0) return fail(error, "cannot read " + path);
    }
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names = fs::listNames(path);
        std::sort(names.begin(), names.end());
        for (const auto& child : names)
            if (!addEntry(a, path + "/" + child, name.empty() ? child : name + "/" + child, error)) return false;
    }
    return true;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Whether the link `name` (relative to the working folder) leads out of it
// once every link on the way, as unpacked so far, is followed: text alone
// misses "esc -> d/.." with "d -> .".
bool leadsOut(const std::string& name) {
    std::vector<std::string> at;
    std::deque<std::string> todo;
    for (auto& part : components(name)) todo.push_back(std::move(part));
    int hops = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (at.empty()) return true;
            at.pop_back();
            continue;
        }
        at.push_back(std::move(part));
        std::string path;
        for (const auto& p : at) path += (path.empty() ? "" : "/") + p;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (++hops > 40) return true; // a loop is no way in either
        const auto target = linkTarget(path);
        if (!target || target->empty() || (*target)[0] == '/') return true;
        at.pop_back();
        const auto parts = components(*target);
        todo.insert(todo.begin(), parts.begin(), parts.end());
    }
    return false;
}

constexpr uint64_t kBlockBytes = 4096;
// The longest entry name taken, a Mac's PATH_MAX: no bundle needs more.
constexpr size_t kLongestName = 1024;

} // namespace

bool zipTree(const std::string& source, const std::string& zip, bool keepParent, std::string* error) {
    Writer a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    if (archive_write_open_filename(a.get(), zip.c_str()) != ARCHIVE_OK) return fail(error, "cannot write " + zip);
    bool ok;
    if (keepParent || !fs::isDirectory(source)) {
        ok = addEntry(a.get(), source, fs::baseName(source), error);
    } else {
        std::vector<std::string> names = fs::listNames(source);
        std::sort(names.begin(), names.end());
        ok = true;
        for (const auto& child : names)
            if (!(ok = addEntry(a.get(), source + "/" + child, child, error))) break;
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK && ok) return fail(error, archive_error_string(a.get()));
    return ok;
}

// Changes the working folder while it runs: for the single-threaded tools.
bool unzipInto(const std::string& zip, const std::string& folder, std::string* error, const UnzipBudget& budget) {
    struct stat zst {};
    if (::stat(zip.c_str(), &zst) != 0) return fail(error, "cannot read " + zip);
    // Bounded before anything is written: a small archive of zeros may
    // claim gigabytes.
    const uint64_t zipBytes = uint64_t(zst.st_size);
    const uint64_t byRatio = budget.maxRatio && zipBytes > UINT64_MAX / budget.maxRatio ? UINT64_MAX
                                                                                       : zipBytes * budget.maxRatio;
    const uint64_t allowed = std::min(budget.maxBytes, std::max(budget.floorBytes, byRatio));
    const auto overBudget = [&] {
        return fail(error, "refused the archive: it unpacks to more than " + std::to_string(allowed) +
                               " bytes, the most a " + std::to_string(zipBytes) + "-byte archive may hold");
    };
    const auto tooMany = [&] {
        return fail(error, "refused the archive: it holds more than " + std::to_string(budget.maxEntries) + " entries");
    };
    // Every entry takes at least a block on disk, a folder or an empty file
    // as much as a small file: none is free under the budget.
    const auto cost = [](uint64_t bytes) { return std::max(bytes, kBlockBytes); };
    uint64_t impliedFolders = 0;
    {
        // The headers alone first: too many entries, or sizes they declare
        // past the budget, are refused before anything is written.
        std::unique_ptr<archive, int (*)(archive*)> look(archive_read_new(), archive_read_free);
        archive_read_support_format_zip(look.get());
        if (archive_read_open_filename(look.get(), zip.c_str(), 1 << 16) != ARCHIVE_OK)
            return fail(error, zip + ": " + archive_error_string(look.get()));
        uint64_t counted = 0, declared = 0;
        // Every folder an entry's path makes on the way costs a block and
        // counts as an entry, once: "a/b/c" makes "a" and "a/b" unasked.
        // Kept as hashes: a collision only lets one folder go uncounted.
        std::unordered_set<size_t> folders;
        for (archive_entry* e = nullptr;;) {
            const int r = archive_read_next_header(look.get(), &e);
            if (r == ARCHIVE_EOF) break;
            if (r != ARCHIVE_OK) return fail(error, zip + ": " + archive_error_string(look.get()));
            const char* raw = archive_entry_pathname(e);
            std::string_view name = raw ? raw : "";
            if (name.size() > kLongestName)
                return fail(error, "refused the archive: an entry's name is longer than " +
                                       std::to_string(kLongestName) + " bytes (" +
                                       std::string(name.substr(0, 60)) + "…)");
            while (!name.empty() && name.back() == '/') name.remove_suffix(1);
            for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
                if (slash == 0 || !folders.insert(std::hash<std::string_view>{}(name.substr(0, slash))).second) continue;
                if (++counted > budget.maxEntries) return tooMany();
                if (kBlockBytes > allowed - declared) return overBudget();
                declared += kBlockBytes;
                impliedFolders += 1;
            }
            if (archive_entry_filetype(e) == AE_IFDIR) folders.insert(std::hash<std::string_view>{}(name));
            if (++counted > budget.maxEntries) return tooMany();
            const uint64_t size =
                archive_entry_size_is_set(e) && archive_entry_size(e) > 0 ? uint64_t(archive_entry_size(e)) : 0;
            if (cost(size) > allowed - declared) return overBudget();
            declared += cost(size);
        }
    }
    // The folders the paths imply were paid in the header pass: the same sum here.
    uint64_t written = impliedFolders * kBlockBytes, entries = impliedFolders;
    std::vector<std::string> links;
    if (!fs::isDirectory(folder) && !fs::makeDirs(folder, 0755)) return fail(error, "cannot make " + folder);
    std::unique_ptr<archive, int (*)(archive*)> in(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(in.get());
    if (archive_read_open_filename(in.get(), zip.c_str(), 1 << 16) != ARCHIVE_OK)
        return fail(error, zip + ": " + archive_error_string(in.get()));
    std::unique_ptr<archive, int (*)(archive*)> out(archive_write_disk_new(), archive_write_free);
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    // Entries are written relative to the folder, so the secure flags judge
    // each name as the archive gives it.
    const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || ::chdir(folder.c_str()) != 0) {
        if (back >= 0) ::close(back);
        return fail(error, "cannot enter " + folder);
    }
    struct Return {
        int fd;
        ~Return() {
            (void)::fchdir(fd);
            ::close(fd);
        }
    } returnAfter{back};
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(in.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return fail(error, zip + ": " + archive_error_string(in.get()));
        if (++entries > budget.maxEntries) return tooMany();
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > 0 &&
            cost(uint64_t(archive_entry_size(e))) > allowed - written)
            return overBudget();
        // The entry's first block is paid before it is written.
        if (kBlockBytes > allowed - written) return overBudget();
        written += kBlockBytes;
        const std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
        if (name.empty() || name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 ||
            name.find("/../") != std::string::npos || (name.size() >= 3 && name.substr(name.size() - 3) == "/.."))
            return fail(error, "refused the entry " + name);
        if (const char* link = archive_entry_symlink(e)) {
            // A link must stay inside the folder: resolve its target against
            // the entry's own folder, by text.
            std::string target = link;
            if (target.empty() || target[0] == '/') return fail(error, "refused the entry " + name + " (a link out)");
            std::vector<std::string> parts;
            std::string base = name.find('/') == std::string::npos ? "" : name.substr(0, name.rfind('/'));
            std::string joined = base.empty() ? target : base + "/" + target;
            size_t start = 0;
            bool out_of_folder = false;
            while (start <= joined.size()) {
                size_t slash = joined.find('/', start);
                std::string part = joined.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                if (part == "..") {
                    if (parts.empty()) {
                        out_of_folder = true;
                        break;
                    }
                    parts.pop_back();
                } else if (!part.empty() && part != ".") {
                    parts.push_back(part);
                }
                if (slash == std::string::npos) break;
                start = slash + 1;
            }
            if (out_of_folder) return fail(error, "refused the entry " + name + " (a link out)");
            links.push_back(name);
        }
        if (const char* hard = archive_entry_hardlink(e)) {
            const std::string h = hard;
            if (h.empty() || h[0] == '/' || h.find("..") != std::string::npos)
                return fail(error, "refused the entry " + name);
        }
        if (archive_write_header(out.get(), e) != ARCHIVE_OK)
            return fail(error, "refused the entry " + name + " (" + archive_error_string(out.get()) + ")");
        const void* buf;
        size_t size;
        la_int64_t offset;
        int d;
        uint64_t entryEnd = kBlockBytes; // paid already
        while ((d = archive_read_data_block(in.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
            // Holes count as written: they still claim the space.
            const uint64_t end = uint64_t(std::max<la_int64_t>(offset, 0)) + size;
            if (end > entryEnd) {
                if (end - entryEnd > allowed - written) return overBudget();
                written += end - entryEnd;
                entryEnd = end;
            }
            if (archive_write_data_block(out.get(), buf, size, offset) != ARCHIVE_OK)
                return fail(error, "cannot write " + name + ": " + archive_error_string(out.get()));
        }
        if (d != ARCHIVE_EOF) return fail(error, "damaged entry " + name + ": " + archive_error_string(in.get()));
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return fail(error, "cannot write " + name + ": " + archive_error_string(out.get()));
    }
    // Links through links, judged once every link is in place: an earlier
    // link may lead out only through a later one.
    for (const auto& name : links)
        if (leadsOut(name)) return fail(error, "refused the entry " + name + " (a link out)");
    return true;
}

bool copyTree(const std::string& source, const std::string& destination, std::string* error) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return fail(error, "cannot read " + source);
    if (S_ISLNK(st.st_mode)) {
        auto target = linkTarget(source);
        if (!target || ::symlink(target->c_str(), destination.c_str()) != 0)
            return fail(error, "cannot copy the link " + source);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(destination.c_str(), 0700) != 0 && !fs::isDirectory(destination))
            return fail(error, "cannot make " + destination);
        for (const auto& child : fs::listNames(source))
            if (!copyTree(source + "/" + child, destination + "/" + child, error)) return false;
        ::chmod(destination.c_str(), st.st_mode & 07777);
        return true;
    }
    if (!S_ISREG(st.st_mode)) return fail(error, source + " is not a file, folder or link");
    auto bytes = fs::readFile(source);
    if (!bytes) return fail(error, "cannot read " + source);
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(error, "cannot write " + destination);
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    if (done != bytes->size()) return fail(error, "cannot write " + destination);
    return true;
}

} // namespace platform::signing
