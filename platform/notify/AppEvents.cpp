#include "platform/notify/AppEvents.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/notify/DistributedNotificationCenter.hpp"

namespace platform::appevents {

Result<void> send(const std::string& bundleId, const std::string& name, const UserInfo& userInfo) {
    const std::string socketName = DistributedNotificationCenter::appSocketName(bundleId);
    if (bundleId.empty() || socketName.find('/') != std::string::npos || socketName.front() == '.')
        return Result<void>::failure("\"" + bundleId + "\" names no application.");
    const std::string folder = DistributedNotificationCenter::defaultFolder();
    if (!DistributedNotificationCenter::isAppRunning(bundleId, folder))
        return Result<void>::failure("No running application holds " + socketName + ".");
    Notification n;
    n.name = name;
    n.userInfo = userInfo;
    std::string why;
    const auto bytes = notifywire::encode(n, &why);
    if (!bytes) return Result<void>::failure(why);
    // Through the folder's descriptor: never a link, and no path length limit.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return Result<void>::failure("The notification folder cannot be opened.");
    const std::string path = "/proc/self/fd/" + std::to_string(dir) + "/" + socketName;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        ::close(dir);
        return Result<void>::failure("The application's socket name is too long.");
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const ssize_t sent = ::sendto(fd, bytes->data(), bytes->size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&addr),
                                      socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1));
        if (sent < 0) err = errno;
        ::close(fd);
    }
    ::close(dir);
    if (err != 0) return Result<void>::failure(std::string("The application did not take it: ") + std::strerror(err) + ".");
    return Result<void>::success();
}

} // namespace platform::appevents
