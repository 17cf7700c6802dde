#include "platform/net/AccountServiceShare.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/net/AccountServiceHost.hpp"

namespace platform::net::accountservice {
namespace {

std::string choicePath(const std::string& root) { return fs::join(fs::join(root, "services"), kShareFile); }

// A private folder of this user, not a link.
bool privateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0077) == 0;
}

std::optional<std::string> choiceIn(const std::string& root) {
    const auto read = fs::readOwnFile(choicePath(root), 4096);
    if (!read.ok()) return std::nullopt;
    std::string path = read.bytes;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty() || path.front() != '/' || path.find('\n') != std::string::npos) return std::nullopt;
    return path;
}

} // namespace

std::optional<std::string> sharedWith() { return choiceIn(fs::simmacRoot()); }

std::string serviceRoot() {
    const auto other = sharedWith();
    return other && privateFolder(*other) ? *other : fs::simmacRoot();
}

std::string serviceFolder() {
    const std::string services = fs::join(serviceRoot(), "services");
    const std::string folder = fs::join(services, kHost);
    if (!fs::makePrivateDir(services, nullptr) || !fs::makePrivateDir(folder, nullptr)) return {};
    return folder;
}

bool shareWith(const std::optional<std::string>& otherRoot, std::string* why) {
    const auto fail = [why](std::string sentence) {
        if (why) *why = std::move(sentence);
        return false;
    };
    const std::string own = fs::simmacRoot();
    const std::string services = fs::join(own, "services");
    if (!otherRoot) {
        const std::string choice = choicePath(own);
        if (!fs::exists(choice) && !fs::linkOnPath(choice)) return fail("this Mac uses its own account service");
        return fs::removeFile(choice) ? true : fail("could not remove " + choice);
    }
    const std::string other = *otherRoot;
    if (other.empty() || other.front() != '/') return fail("share: expected the other Mac's folder as an absolute path");
    struct stat a {}, b {};
    if (::stat(own.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return fail("share: " + other + " is this Mac's own folder");
    if (!privateFolder(other)) return fail("share: " + other + " is not a private folder of this user");
    if (choiceIn(other)) return fail("share: " + other + " uses another Mac's account service itself");
    if (!fs::makePrivateDir(services, why)) return false;
    const auto written = fs::writeAtomic(choicePath(own), other + "\n", 0600);
    return written.ok ? true : fail(written.error);
}

} // namespace platform::net::accountservice
