#include "Orvelline/verbs/PictureFile.hpp"

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"

namespace orv::PictureFile {
namespace {

bool endsWithPng(const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ".png") == 0; }

// Whether something other than a PNG already sits at the path. A link is
// left to the safe writer, which refuses it; a pipe or device is never
// opened (reading one could block the caller).
bool holdsSomethingElse(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false; // unreadable: the write says why, if it fails
    static constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<unsigned char, 8> head{};
    const ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    return n != ssize_t(head.size()) || head != signature;
}

} // namespace

std::optional<std::string> refusal(const std::string& path) {
    if (path.rfind('/', 0) != 0 || !endsWithPng(path))
        return "Refused: give an absolute path ending in .png (got '" + path + "').";
    // No folder is made for a picture: a mistyped path makes nothing.
    if (const auto folder = platform::fs::dirName(path); !platform::fs::isDirectory(folder))
        return "Refused: there is no folder " + folder + "; nothing was written.";
    if (holdsSomethingElse(path))
        return "Refused: " + path + " already exists and is not a PNG picture, so it was left as it is.";
    return std::nullopt;
}

std::optional<std::string> write(const std::string& path, std::string_view png) {
    // Asked again: the file may have appeared while the picture was drawn.
    if (auto no = refusal(path)) return no;
    if (auto written = platform::fs::writeSafe(path, png); !written)
        return "Rendered, but could not write " + path + ": " + written.error;
    return std::nullopt;
}

} // namespace orv::PictureFile
