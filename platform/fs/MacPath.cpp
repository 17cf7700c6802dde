#include "platform/fs/MacPath.hpp"

#include "platform/fs/Fs.hpp"

namespace platform::fs {

std::string macPath(const std::string& path) {
    const std::string root = simmacRoot() + "/root";
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        return path.substr(root.size());
    return path;
}

} // namespace platform::fs
