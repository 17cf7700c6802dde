#include "tools/simmac/Prefs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"

namespace simmac {
namespace {

namespace fs = platform::fs;

int fail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

bool nameable(const std::string& domain) {
    return !domain.empty() && domain != "." && domain != ".." && domain.find('/') == std::string::npos;
}

bool isFifo(const std::string& path) {
    struct ::stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The file is kept beside, under ".held", while something else stands in for it.
int holdAndReplace(const std::string& path, bool fifo) {
    if (fs::exists(path + ".held")) return fail(path + " is already held");
    if (fs::exists(path) && !fs::rename(path, path + ".held")) return fail("could not move " + path + " aside");
    (void)fs::makeDirs(fs::dirName(path));
    const int rc = fifo ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700);
    if (rc != 0) return fail("could not make " + path + ": " + std::strerror(errno));
    return 0;
}

int putBack(const std::string& path) {
    if (isFifo(path)) {
        // A reader blocked in its open gets an empty file and goes on.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
    } else if (fs::isDirectory(path)) {
        ::rmdir(path.c_str());
    }
    if (fs::exists(path + ".held") && !fs::rename(path + ".held", path)) return fail("could not put back " + path);
    return 0;
}

} // namespace

int prefsCommand(std::vector<std::string>& a) {
    if (a.size() == 2 && (a[0] == "stall" || a[0] == "release") && nameable(a[1])) {
        const std::string path = platform::defaults::preferencesFolder() + "/" + a[1] + ".plist";
        return a[0] == "stall" ? holdAndReplace(path, true) : putBack(path);
    }
    if (a.size() == 3 && a[0] == "container" && nameable(a[1]) && (a[2] == "unreadable" || a[2] == "readable")) {
        const std::string container = fs::home() + "/Library/Containers/" + a[1];
        if (!fs::isDirectory(container)) return fail(a[1] + " has no container");
        const std::string path = container + "/Data/Library/Preferences/" + a[1] + ".plist";
        return a[2] == "unreadable" ? holdAndReplace(path, false) : putBack(path);
    }
    std::fputs("usage: simmac prefs stall|release <domain> | prefs container <domain> unreadable|readable\n", stderr);
    return 2;
}

} // namespace simmac
