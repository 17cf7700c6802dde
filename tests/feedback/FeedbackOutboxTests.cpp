// The outbox: files written privately and bounded, the seven-day listing,
// and what a listing neither takes nor deletes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/Uuid.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

using FeedbackOutboxTest = orvtest::FeedbackTest;

void setModified(const std::string& path, double when) {
    timespec times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

int modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST_F(FeedbackOutboxTest, SavesPrivateUniqueFilesOfTheBytesAsPosted) {
    EXPECT_TRUE(FeedbackOutbox::pending(1e9).empty());
    EXPECT_FALSE(fs::exists(outbox())) << "a listing makes no folder";
    const auto a = FeedbackOutbox::save(R"({"m":1})");
    const auto b = FeedbackOutbox::save(R"({"m":1})");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(fs::dirName(*a), outbox());
    const std::string name = fs::baseName(*a);
    EXPECT_TRUE(platform::host::isUUID(name.substr(0, name.size() - 5)) && name.ends_with(".json")) << name;
    EXPECT_EQ(fs::readFile(*a), R"({"m":1})");
    EXPECT_EQ(modeOf(outbox()), 0700);
    EXPECT_EQ(modeOf(*a), 0600);
    FeedbackOutbox::remove(*a);
    FeedbackOutbox::remove(*a);
    FeedbackOutbox::remove(std::nullopt);
    EXPECT_FALSE(fs::exists(*a));
    EXPECT_TRUE(fs::exists(*b));
}

TEST_F(FeedbackOutboxTest, ListsByNameAndDeletesOnlyReportsPastSevenDays) {
    const double now = 1'780'000'000;
    ASSERT_TRUE(fs::makeDirs(outbox()));
    auto put = [&](const std::string& name, double age) {
        const std::string path = fs::join(outbox(), name);
        EXPECT_TRUE(fs::writeAtomic(path, "{}"));
        setModified(path, now - age);
        return path;
    };
    const std::string justKept = put("B.json", FeedbackOutbox::maxAge);
    const std::string expired = put("C.json", FeedbackOutbox::maxAge + 1);
    const std::string fresh = put("A.json.json", 0);
    const std::string capitals = put("X.JSON", 1e7);
    const std::string text = put("x.txt", 1e7);
    ASSERT_EQ(::mkdir(fs::join(outbox(), "D.json").c_str(), 0700), 0);
    const std::string elsewhere = fs::join(fs::home(), "planted");
    ASSERT_TRUE(fs::writeAtomic(elsewhere, "{}"));
    ASSERT_EQ(::symlink(elsewhere.c_str(), fs::join(outbox(), "A.json").c_str()), 0);

    EXPECT_EQ(FeedbackOutbox::pending(now), (std::vector<std::string>{fresh, justKept}));
    EXPECT_FALSE(fs::exists(expired));
    for (const auto& kept : {capitals, text, elsewhere, fs::join(outbox(), "D.json")})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::linkOnPath(fs::join(outbox(), "A.json"))) << "a link is neither listed nor deleted";
}

TEST_F(FeedbackOutboxTest, RefusesToWriteWhereItShouldNot) {
    // A plain file where the folder should be.
    ASSERT_TRUE(fs::makeDirs(fs::dirName(outbox())));
    ASSERT_TRUE(fs::writeAtomic(outbox(), "not a folder"));
    EXPECT_FALSE(FeedbackOutbox::save("{}"));
    ASSERT_TRUE(fs::removeFile(outbox()));
    // A link in the folder's place: nothing is written through it.
    const std::string target = fs::join(fs::home(), "elsewhere");
    ASSERT_TRUE(fs::makeDirs(target));
    ASSERT_EQ(::symlink(target.c_str(), outbox().c_str()), 0);
    EXPECT_FALSE(FeedbackOutbox::save("{}"));
    EXPECT_TRUE(fs::listNames(target).empty());
    EXPECT_TRUE(FeedbackOutbox::pending(1e9).empty());
}

TEST_F(FeedbackOutboxTest, IsBoundedWithoutDroppingAWaitingReport) {
    EXPECT_FALSE(FeedbackOutbox::save(std::string(FeedbackOutbox::kMaxReportBytes + 1, 'x')));
    for (size_t i = 0; i < FeedbackOutbox::kMaxReports; ++i) ASSERT_TRUE(FeedbackOutbox::save("{}")) << i;
    EXPECT_FALSE(FeedbackOutbox::save("{}")) << "a fifty-first report is not written";
    EXPECT_EQ(FeedbackOutbox::pending(platform::Clock::wall()).size(), FeedbackOutbox::kMaxReports);
    for (const auto& f : FeedbackOutbox::pending(platform::Clock::wall())) FeedbackOutbox::remove(f);
    // Twenty reports of one megabyte fill it by size.
    const std::string big(FeedbackOutbox::kMaxReportBytes, 'x');
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(FeedbackOutbox::save(big)) << i;
    EXPECT_FALSE(FeedbackOutbox::save("{}"));
    EXPECT_EQ(FeedbackOutbox::pending(platform::Clock::wall()).size(), 20u);
}

} // namespace
