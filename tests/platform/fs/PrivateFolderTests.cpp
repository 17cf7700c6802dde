// The simulated Mac's folder and its notification folder under a hostile
// neighbour: planted links, a folder that is a link, a folder swapped after
// the check. Nothing is written through a link, and nothing is changed
// before the owner was checked.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/fs/Fs.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/simstate/StateFile.hpp"
#include "tests/platform/notify/NotifyTestSupport.hpp"

namespace fs = platform::fs;
namespace simstate = platform::simstate;
using platform::DistributedNotificationCenter;
using platform::Notification;

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

simstate::StateFile<int> counterFile() {
    return simstate::StateFile<int>(
        "counter.json",
        [](const std::string& text) {
            simstate::Parsed<int> p;
            p.value = std::atoi(text.c_str());
            return p;
        },
        [](const int& v) { return std::to_string(v); }, [] { return 1; });
}

std::string bindRogue(const std::string& folder, const std::string& name, int& fd) {
    fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = folder + "/" + name;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    return path;
}

} // namespace

TEST(PrivateFolders, CheckedBeforeAnythingChangesAndLinksRefused) {
    const std::string target = fs::home() + "/loose";
    ASSERT_TRUE(fs::makeDirs(target, 0755));
    ::chmod(target.c_str(), 0755);
    const std::string link = fs::home() + "/link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::string why;
    EXPECT_FALSE(fs::makePrivateDir(link, &why));
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_EQ(modeOf(target), 0755u) << "the link's target was changed before the check";

    // An own loose folder is tightened through its descriptor; a new one is 0700.
    EXPECT_TRUE(fs::makePrivateDir(target));
    EXPECT_EQ(modeOf(target), 0700u);
    EXPECT_TRUE(fs::makePrivateDir(fs::home() + "/new/deeper"));
    EXPECT_EQ(modeOf(fs::home() + "/new/deeper"), 0700u);

    // A folder anyone may write to is shared, never taken over.
    const std::string shared = fs::home() + "/shared";
    ASSERT_TRUE(fs::makeDirs(shared));
    ::chmod(shared.c_str(), 01777);
    EXPECT_FALSE(fs::makePrivateDir(shared, &why));
    EXPECT_NE(why.find("any user"), std::string::npos) << why;
    EXPECT_EQ(modeOf(shared), 01777u);

    // A folder of another user, left as it is.
    std::string theirs = "/";
    if (::getuid() == 0) {
        theirs = fs::home() + "/theirs";
        ASSERT_TRUE(fs::makeDirs(theirs));
        ::chmod(theirs.c_str(), 0777);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    const mode_t before = modeOf(theirs);
    EXPECT_FALSE(fs::makePrivateDir(theirs, &why));
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
    EXPECT_EQ(modeOf(theirs), before);
}

TEST(PrivateFolders, PlantedLinksInTheSimulatedMacAreNeverWrittenThrough) {
    const std::string root = fs::simmacRoot();
    ASSERT_TRUE(fs::makePrivateDir(root));
    const std::string victim = fs::home() + "/victim";
    ASSERT_TRUE(fs::writeAtomic(victim, "precious"));
    ASSERT_EQ(::symlink(victim.c_str(), (root + "/generations").c_str()), 0);
    const std::string elsewhere = fs::home() + "/created-by-a-lock";
    ASSERT_EQ(::symlink(elsewhere.c_str(), (root + "/counter.json.lock").c_str()), 0);

    auto file = counterFile();
    file.mutate([](int& v) {
        v = 7;
        return true;
    });
    simstate::bumpGeneration(root, "counter.json");
    EXPECT_EQ(fs::readFile(victim), "precious") << "the generations link was truncated or mapped";
    EXPECT_FALSE(fs::exists(elsewhere)) << "a lock link created a file elsewhere";
}

TEST(PrivateFolders, ASimulatedMacFolderThatIsALinkIsRefused) {
    const std::string real = fs::home() + "/someone-elses-mac";
    ASSERT_TRUE(fs::makeDirs(real));
    ::chmod(real.c_str(), 0755);
    const std::string linked = fs::home() + "/linked-mac";
    ASSERT_EQ(::symlink(real.c_str(), linked.c_str()), 0);
    ::setenv("ORV_SIMMAC", linked.c_str(), 1);

    auto file = counterFile();
    EXPECT_EQ(*file.read(), 1) << "the defaults serve in memory";
    EXPECT_FALSE(file.mutate([](int& v) {
        v = 9;
        return true;
    }));
    EXPECT_NE(file.lastProblem().find("symbolic link"), std::string::npos) << file.lastProblem();
    EXPECT_TRUE(fs::listNames(real).empty());
    EXPECT_EQ(modeOf(real), 0755u);

    DistributedNotificationCenter center;
    EXPECT_FALSE(center.isOpen());
    EXPECT_NE(center.openError().find("symbolic link"), std::string::npos) << center.openError();
    EXPECT_TRUE(fs::listNames(real).empty());

    // Stand-ins are not run from it either.
    auto r = platform::ToolTable().resolve("/usr/bin/pmset");
    EXPECT_NE(r.missing.find("symbolic link"), std::string::npos) << r.missing;
}

TEST(PrivateFolders, ANotifyFolderThatIsALinkIsRefusedUnchanged) {
    const std::string real = fs::home() + "/their-sockets";
    ASSERT_TRUE(fs::makeDirs(real));
    ::chmod(real.c_str(), 0755);
    ASSERT_TRUE(fs::makePrivateDir(fs::simmacRoot()));
    ASSERT_EQ(::symlink(real.c_str(), DistributedNotificationCenter::defaultFolder().c_str()), 0);
    DistributedNotificationCenter center;
    EXPECT_FALSE(center.isOpen());
    EXPECT_NE(center.openError().find("symbolic link"), std::string::npos) << center.openError();
    EXPECT_EQ(modeOf(real), 0755u);
    EXPECT_TRUE(fs::listNames(real).empty());
}

// Sends go through the folder checked at opening: a folder swapped in under
// the same path afterwards receives nothing.
TEST(PrivateFolders, ASwapAfterTheCheckDoesNotRedirectSends) {
    using notifytest::pumpUntil;
    const std::string folder = DistributedNotificationCenter::defaultFolder();
    DistributedNotificationCenter sender, receiver;
    ASSERT_TRUE(sender.isOpen() && receiver.isOpen()) << sender.openError();
    int got = 0;
    receiver.addObserver("com.zentrova.test.swap", std::nullopt, [&](const Notification&) { ++got; });

    ASSERT_EQ(::rename(folder.c_str(), (folder + ".moved").c_str()), 0);
    ASSERT_TRUE(fs::makeDirs(folder, 0700));
    int rogueFd = -1;
    bindRogue(folder, receiver.address(), rogueFd);
    int otherFd = -1;
    bindRogue(folder, "ep-1-1", otherFd);

    auto sent = sender.post("com.zentrova.test.swap");
    ASSERT_TRUE(sent) << sent.error;
    EXPECT_TRUE(pumpUntil([&] { return got == 1; }));
    char buf[256];
    EXPECT_LT(::recv(rogueFd, buf, sizeof buf, MSG_DONTWAIT), 0) << "the swapped-in folder received a message";
    EXPECT_LT(::recv(otherFd, buf, sizeof buf, MSG_DONTWAIT), 0) << "the swapped-in folder received a message";
    ::close(rogueFd);
    ::close(otherFd);
}
