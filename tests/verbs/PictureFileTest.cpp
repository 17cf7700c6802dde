// The checked writer every picture verb writes a caller's path through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Orvelline/verbs/PictureFile.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kPictureBytes = std::string("\x89PNG\r\n\x1A\n", 8) + "new picture";

TEST(PictureFile, WritesOnlyANewFileOrAPictureAndLeavesEverythingElseAsItIs) {
    const std::string dir = orvtest::scratchRoot();
    fs::create_directories(dir + "/folder.png");
    { std::ofstream(dir + "/notes.png") << "my notes"; }
    { std::ofstream(dir + "/old.png") << std::string("\x89PNG\r\n\x1A\n", 8) << "old picture"; }
    { std::ofstream(dir + "/elsewhere.txt") << "someone else's file"; }
    fs::create_symlink(dir + "/elsewhere.txt", dir + "/link.png");
    const std::string notAPicture = " already exists and is not a PNG picture, so it was left as it is.";
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> answer; // whole, or its beginning when `prefix`
        bool prefix = false;
    } cases[] = {
        {"a new file", dir + "/new.png", std::nullopt},
        {"an older picture", dir + "/old.png", std::nullopt},
        {"relative", "new.png", "Refused: give an absolute path ending in .png (got 'new.png')."},
        {"another extension", dir + "/new.PNG", "Refused: give an absolute path ending in .png (got '" + dir + "/new.PNG')."},
        {"a file that is not a picture", dir + "/notes.png", "Refused: " + dir + "/notes.png" + notAPicture},
        {"a folder", dir + "/folder.png", "Refused: " + dir + "/folder.png" + notAPicture},
        {"a link", dir + "/link.png", "Rendered, but could not write " + dir + "/link.png: ", true},
        // No folder is made for a picture.
        {"under a missing folder", dir + "/no/such/new.png", "Refused: there is no folder " + dir + "/no/such; nothing was written."},
        {"under a file", dir + "/notes.png/new.png", "Refused: there is no folder " + dir + "/notes.png; nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = orv::PictureFile::write(c.path, kPictureBytes);
        if (!c.answer) {
            EXPECT_EQ(answer, std::nullopt);
            EXPECT_EQ(platform::fs::readFile(c.path), kPictureBytes);
        } else if (c.prefix) {
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->rfind(*c.answer, 0), 0u) << *answer;
        } else {
            EXPECT_EQ(answer, c.answer);
            EXPECT_EQ(orv::PictureFile::refusal(c.path), c.answer) << "refused before any drawing too";
        }
    }
    EXPECT_EQ(platform::fs::readFile(dir + "/notes.png"), "my notes");
    EXPECT_EQ(platform::fs::readFile(dir + "/elsewhere.txt"), "someone else's file");
    EXPECT_TRUE(fs::is_symlink(dir + "/link.png"));
}

} // namespace
