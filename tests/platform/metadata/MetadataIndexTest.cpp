// The file index: the newest 200 items kept, a damaged file moved aside, and
// a live query hearing only what was added since its last read, batched.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/Fs.hpp"
#include "platform/metadata/Metadata.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

using platform::metadata::Item;

Item captureAt(const std::string& path, double created, bool movie = false) {
    Item i;
    i.screenCapture = true;
    i.path = path;
    i.created = created;
    i.contentTypes = movie ? std::vector<std::string>{"public.movie"} : std::vector<std::string>{"public.png"};
    return i;
}

std::string indexPath() { return platform::fs::join(platform::fs::simmacRoot(), "metadata.json"); }

TEST(MetadataIndex, KeepsTheNewest200AndMovesADamagedFileAside) {
    for (int i = 0; i < 205; ++i) ASSERT_TRUE(platform::metadata::addItem(captureAt("/p/" + std::to_string(i), i)));
    auto items = platform::metadata::items();
    ASSERT_EQ(items.size(), platform::metadata::kMaxItems);
    EXPECT_EQ(*items.front().path, "/p/5");
    EXPECT_EQ(*items.back().path, "/p/204");
    EXPECT_EQ(std::filesystem::status(indexPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ASSERT_TRUE(platform::fs::writeAtomic(indexPath(), R"({"items":[{"path":"/no/serial"}]})"));
    platform::metadata::testing::forgetCache();
    EXPECT_TRUE(platform::metadata::items().empty()) << "a damaged index is never read as items";
    bool keptAside = false;
    for (auto& e : std::filesystem::directory_iterator(platform::fs::simmacRoot()))
        keptAside = keptAside || e.path().filename().string().rfind("metadata.json.damaged-", 0) == 0;
    EXPECT_TRUE(keptAside);
}

TEST(MetadataIndex, AQueryHearsOnlyNewCapturesAfterItsBatchingInterval) {
    orvtest::VirtualTime time;
    const double start = platform::Clock::wall();
    ASSERT_TRUE(platform::metadata::addItem(captureAt("/before/query", start + 5)));
    std::vector<std::vector<Item>> updates;
    {
        platform::metadata::ScreenCaptureQuery query(start, 0.3, [&](const std::vector<Item>& added) {
            updates.push_back(added);
        });
        EXPECT_EQ(platform::metadata::ScreenCaptureQuery::liveCount(), 1u);
        Item notCapture = captureAt("/not/a/capture", start + 1);
        notCapture.screenCapture = false;
        ASSERT_TRUE(platform::metadata::addItem(notCapture));
        ASSERT_TRUE(platform::metadata::addItem(captureAt("/old/capture", start - 1)));
        Item undated = captureAt("/undated", start);
        undated.created.reset();
        ASSERT_TRUE(platform::metadata::addItem(undated));
        ASSERT_TRUE(platform::metadata::addItem(captureAt("/new/movie", start + 1, true)));
        platform::metadata::testing::announceAdded();
        platform::metadata::testing::announceAdded();
        platform::Clock::advance(0.29);
        EXPECT_TRUE(updates.empty()) << "results are batched";
        platform::Clock::advance(0.02);
        ASSERT_EQ(updates.size(), 1u);
        ASSERT_EQ(updates[0].size(), 2u) << "captures after the start, undated ones for the reader to judge";
        EXPECT_EQ(*updates[0][0].path, "/undated");
        EXPECT_EQ(*updates[0][1].path, "/new/movie");

        platform::metadata::testing::announceAdded();
        platform::Clock::advance(1);
        EXPECT_EQ(updates.size(), 1u) << "nothing new, no update";
    }
    EXPECT_EQ(platform::metadata::ScreenCaptureQuery::liveCount(), 0u);
}

} // namespace
