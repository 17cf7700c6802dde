// The lid-closed state: the system's hold flag, the companion's rule and
// floor, the marker and the sentence, read from files under the simulated
// Mac's system root.
#include <fstream>

#include <gtest/gtest.h>

#include "Orvelline/battery/ClamshellState.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/power/PowerSources.hpp"

using namespace orv;
namespace pw = platform::power;

namespace {

void modeFile(const std::string& text) {
    const std::string path = platform::fs::systemPath(pw::kClamshellModeFile);
    platform::fs::makeDirs(path.substr(0, path.rfind('/')));
    std::ofstream(path) << text;
}

} // namespace

TEST(ClamshellStateReading, SentencesAndMarks) {
    const std::string off = "Clamshell is off: closing the lid sleeps this Mac.";
    EXPECT_FALSE(ClamshellState::held());
    EXPECT_EQ(ClamshellState::mode(), std::nullopt);
    EXPECT_EQ(ClamshellState::cutoff(), 20);
    EXPECT_FALSE(ClamshellState::unsupervised() || ClamshellState::showing());
    EXPECT_EQ(ClamshellState::marker(), "");
    EXPECT_EQ(ClamshellState::sentence(), off);

    const struct {
        bool held;
        const char* file; // null: no state file
        const char* sentence;
        bool showing;
    } cases[] = {
        {true, nullptr, "Clamshell is ON with nothing supervising it: no cutoff and no end.", true},
        {false, "mode timed\nfloor_percent 35\n", "Clamshell is off: closing the lid sleeps this Mac.", false},
        {false, "mode always\n", "Clamshell is off: closing the lid sleeps this Mac.", false},
        {true, "mode always\nfloor_percent 35\n",
         "Clamshell is on until you turn it off, down to 35% on battery, and always on the charger.", true},
        {true, "mode timed\nfloor_percent 20\n",
         "Clamshell is on for one time, down to 20% on battery, and always on the charger. It ends when you open the lid.", true},
        {false, "mode plugged\nfloor_percent 150\n", "Clamshell is on, only while plugged in.", true},
        {true, "mode nightly\nfloor_percent 0\n", "Clamshell is on, until the battery dies.", true},
        {true, "mode always\nfloor_percent twenty\n",
         "Clamshell is on until you turn it off, down to 20% on battery, and always on the charger.", true},
        {true, "floor_percent +25\nmode always\n",
         "Clamshell is on until you turn it off, down to 25% on battery, and always on the charger.", true},
        {true, "modes always\n", "Clamshell is ON with nothing supervising it: no cutoff and no end.", true},
        {true, "mode   \nmode always\n", "Clamshell is ON with nothing supervising it: no cutoff and no end.", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(pw::setSleepDisabled(c.held));
        ASSERT_TRUE(pw::setClamshellMode(std::nullopt));
        if (c.file) modeFile(c.file);
        EXPECT_EQ(ClamshellState::sentence(), c.sentence) << (c.file ? c.file : "no file");
        EXPECT_EQ(ClamshellState::showing(), c.showing) << (c.file ? c.file : "no file");
        EXPECT_EQ(ClamshellState::marker(), c.showing ? "\u25AC" : "");
        EXPECT_EQ(ClamshellState::marker().find("\u2016"), std::string::npos);
    }
    EXPECT_EQ(ClamshellState::cutoff(), 20);
    ASSERT_TRUE(pw::setClamshellMode(std::nullopt));
    EXPECT_TRUE(ClamshellState::unsupervised());

    modeFile("mode plugged\n" + std::string(70 << 10, '#'));
    EXPECT_EQ(ClamshellState::mode(), std::nullopt) << "a file over 64 KiB reads as unreadable";
}

TEST(ClamshellStateReading, PmsetAgreesWithThePreferences) {
    for (bool held : {false, true, false}) {
        ASSERT_TRUE(pw::setSleepDisabled(held));
        EXPECT_EQ(ClamshellState::held(), held);
        EXPECT_EQ(ClamshellState::pmsetSaysHeld(), held);
    }
}
