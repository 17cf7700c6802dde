#include <gtest/gtest.h>
#include <unistd.h>

#include "Orvelline/foundation/DamagedFile.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

class StoredFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvtest::scratchRoot() + "/stored-" + std::to_string(counter++);
        ASSERT_TRUE(fs::makePrivateDir(dir));
        file = dir + "/state.json";
    }
    void TearDown() override { fs::removeTree(dir); }
    static bool acceptBraces(const std::string& bytes, std::string& why) {
        if (!bytes.empty() && bytes.front() == '{' && bytes.back() == '}') return true;
        why = "it is not an object";
        return false;
    }
    // What this process loads from the file, "" when missing or refused.
    std::string loaded(const std::string& path) {
        std::string got;
        const auto r = StoredFile::load(
            path,
            [&](const std::string& bytes, std::string&) {
                got = bytes;
                return true;
            },
            options);
        return r.ok() ? got : "";
    }
    size_t asideCount() {
        size_t n = 0;
        for (const auto& name : fs::listNames(dir)) n += name.find(".damaged-") != std::string::npos;
        return n;
    }
    static inline int counter = 0;
    std::string dir, file;
    StoredFile::Options options{"state.damaged", "the state starts empty"};
};

} // namespace

TEST_F(StoredFileTest, MissingGoodAndDamagedFiles) {
    EXPECT_TRUE(StoredFile::load(file, acceptBraces, options).missing());

    ASSERT_TRUE(StoredFile::save(file, "{}"));
    EXPECT_TRUE(StoredFile::load(file, acceptBraces, options).ok());
    EXPECT_EQ(asideCount(), 0u);

    ASSERT_TRUE(StoredFile::save(file, "{"));
    const auto damaged = StoredFile::load(file, acceptBraces, options);
    EXPECT_TRUE(damaged.damaged());
    EXPECT_NE(damaged.problem.find("it is not an object"), std::string::npos) << damaged.problem;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(asideCount(), 1u);
}

TEST_F(StoredFileTest, AFileDamagedOverAndOverKeepsOnlyItsNewestCopies) {
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(StoredFile::save(file, "{" + std::to_string(i)));
        ASSERT_TRUE(StoredFile::load(file, acceptBraces, options).damaged());
    }
    EXPECT_EQ(asideCount(), DamagedFile::keptCopies);
    bool newestKept = false;
    for (const auto& name : fs::listNames(dir)) newestKept |= fs::readFile(dir + "/" + name).value_or("") == "{5";
    EXPECT_TRUE(newestKept);
}

TEST_F(StoredFileTest, AReaderThatMayNotMoveFilesLeavesADamagedFileInPlace) {
    ASSERT_TRUE(StoredFile::save(file, "not json"));
    options.setAsideDamaged = false;
    EXPECT_TRUE(StoredFile::load(file, acceptBraces, options).damaged());
    EXPECT_EQ(fs::readFile(file).value_or(""), "not json");
    EXPECT_EQ(asideCount(), 0u);
}

TEST_F(StoredFileTest, LinksAndOversizedFilesAreRefusedNotFollowed) {
    const std::string target = dir + "/target.json";
    ASSERT_TRUE(StoredFile::save(target, "{}"));
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    EXPECT_TRUE(StoredFile::load(file, acceptBraces, options).damaged());
    EXPECT_EQ(fs::readFile(target).value_or(""), "{}");  // the link's target is untouched

    const std::string big = dir + "/big.json";
    ASSERT_TRUE(StoredFile::save(big, "{" + std::string(100, ' ') + "}"));
    options.maxBytes = 50;
    EXPECT_TRUE(StoredFile::load(big, acceptBraces, options).damaged());
}

// Inside WritesBehind the files are written behind: this process reads them
// at once, the disk has them in the order written, and a later plain write
// of a file still waiting stays behind it.
TEST_F(StoredFileTest, FilesWrittenBehindReadBackAtOnceAndLandInTheOrderWritten) {
    ASSERT_TRUE(StoredFile::save(file, "{old}"));
    const std::string record = dir + "/record.json";
    std::optional<std::string> fileWhenRecordLanded;
    {
        orvtest::WriteBehindGate gate;
        {
            StoredFile::WritesBehind behind;
            EXPECT_TRUE(StoredFile::WritesBehind::active());
            ASSERT_TRUE(StoredFile::save(record, "{record}"));
            platform::fs::WriteBehind::post([&] { fileWhenRecordLanded = fs::readFile(file); });
            ASSERT_TRUE(StoredFile::save(file, "{new}"));
        }
        EXPECT_FALSE(StoredFile::WritesBehind::active());
        EXPECT_EQ(loaded(file), "{new}");
        EXPECT_EQ(fs::readFile(file), "{old}") << "the caller did not wait for the disk";
        EXPECT_TRUE(StoredFile::exists(record));
        EXPECT_FALSE(fs::exists(record));

        ASSERT_TRUE(StoredFile::save(file, "{newer}"));
        EXPECT_EQ(fs::readFile(file), "{old}") << "a plain write stays behind the one waiting";
        ASSERT_TRUE(StoredFile::remove(record));
        EXPECT_FALSE(StoredFile::exists(record));
        EXPECT_TRUE(loaded(record).empty());
        gate.releaseAndDrain();
    }
    EXPECT_EQ(fileWhenRecordLanded, "{old}") << "the later file landed after the earlier one";
    EXPECT_EQ(fs::readFile(file), "{newer}");
    EXPECT_EQ(loaded(file), "{newer}");
    EXPECT_FALSE(fs::exists(record));

    // A write behind that fails leaves the file as the disk has it.
    const std::string nowhere = file + "/inside.json";
    {
        StoredFile::WritesBehind behind;
        ASSERT_TRUE(StoredFile::save(nowhere, "{lost}"));
    }
    platform::fs::WriteBehind::drain();
    EXPECT_FALSE(StoredFile::exists(nowhere));
    EXPECT_FALSE(StoredFile::saveSoon(nowhere, std::string(100, ' '), 50)) << "over the cap, as save";
}
