#include <cerrno>

#include "platform/fs/Fs.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::simstate {

bool discardStateFile(const std::string& name) {
    const std::string root = fs::simmacRoot();
    const std::string path = fs::join(root, name);
    fs::FileLock lock(path);
    if (!lock.held()) return !fs::exists(path);
    const bool gone = fs::removeFile(path) || errno == ENOENT;
    bumpGeneration(root, name);
    return gone;
}

} // namespace platform::simstate
