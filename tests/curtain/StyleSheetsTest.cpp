// The contact sheets: their size and layout in pixels, where they land, and
// writes that fail reported as failures.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Orvelline/app/FlagTable.hpp"
#include "Orvelline/curtain/StyleSheets.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using platform::PixelData;
using platform::Size;

namespace {

struct Printed {
    int code;
    std::string out, err;
};

Printed capture(const std::function<int()>& run) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = run();
    std::fflush(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    return {code, out, testing::internal::GetCapturedStderr()};
}

std::string scratch(const std::string& name) { return platform::fs::join(orvtest::scratchRoot(), name); }

// A pixel of the sheet at a point given from its top-left corner (scale 2).
std::array<uint8_t, 4> at(const PixelData& px, double x, double yFromTop) {
    return px.at(int(x * 2), int(yFromTop * 2));
}

} // namespace

TEST(StyleSheets, DividerSheetLayout) {
    platform::Image sheet = SeparatorSheet::image();
    EXPECT_EQ(sheet.size(), (Size{570, 1314}));
    PixelData px = sheet.tiffRepresentation();
    ASSERT_EQ(px.width, 1140);
    ASSERT_EQ(px.height, 2628);
    // The three column backgrounds, read in an empty band near the bottom.
    EXPECT_EQ(at(px, 100, 1310)[0], 255);
    const int light = at(px, 300, 1310)[0], dark = at(px, 500, 1310)[0];
    EXPECT_NEAR(light, 0.93 * 255, 12);
    EXPECT_NEAR(dark, 0.13 * 255, 12);

    // Row i's marks: 4x scale, the frame's bottom at y = top - 72 (y up), so
    // the Bar line's bar (x 3.5 to 4.5 of 8) is at x L+40+14...L+40+18.
    const double barTop = 40 + 72 - 4 * 9; // row 0, the mark's middle, from the sheet's top
    for (int column = 0; column < 2; ++column) {
        const double left = 170 + 200 * column;
        auto main = at(px, left + 40 + 16, barTop);
        auto beside = at(px, left + 40 + 10, barTop);
        EXPECT_NE(main[0], beside[0]) << column;
        EXPECT_EQ(beside[0], column == 0 ? light : dark);
    }
    // The Invisible row (the last) carries its name and no marks.
    const double invisibleTop = 40 + 98 * 12;
    for (int column = 0; column < 2; ++column) {
        const int background = column == 0 ? light : dark;
        const double left = 170 + 200 * column;
        for (double y = invisibleTop + 72 - 72; y < invisibleTop + 72; y += 0.5)
            for (double x = left + 30; x < left + 190; x += 0.5)
                ASSERT_EQ(at(px, x, y)[0], background) << column << " " << x << "," << y;
    }
    bool nameInk = false;
    for (double y = invisibleTop + 28; y < invisibleTop + 44; y += 0.5)
        for (double x = 14; x < 80; x += 0.5) nameInk = nameInk || at(px, x, y)[0] < 128;
    EXPECT_TRUE(nameInk);
}

TEST(StyleSheets, ToggleSheetFollowsTheStoredColourAndTheDividerSheetDoesNot) {
    platform::Image sheet = ChevronSheet::image();
    EXPECT_EQ(sheet.size(), (Size{780, 504}));
    auto dividerBefore = SeparatorSheet::image().tiffRepresentation();

    // The triple style's shut cell (row 3) holds one chevron: 8 x 14 at x 280.
    auto shutCell = [](const PixelData& px, int row) {
        const double y = 40 + 46 * row;
        std::array<uint8_t, 4> darkest{255, 255, 255, 255};
        for (double yy = y + 7; yy < y + 21; yy += 0.5)
            for (double x = 280; x < 288; x += 0.5) {
                auto p = at(px, x, yy);
                if (p[0] + p[1] + p[2] < darkest[0] + darkest[1] + darkest[2]) darkest = p;
            }
        return darkest;
    };
    auto plain = shutCell(sheet.tiffRepresentation(), 3);
    EXPECT_LT(plain[0], 80);
    EXPECT_NEAR(plain[0], plain[2], 4); // grey

    platform::Defaults::standard().set("separatorColor", platform::Value("gold"));
    PixelData golden = ChevronSheet::image().tiffRepresentation();
    auto gold = shutCell(golden, 3);
    EXPECT_GT(gold[0], gold[2] + 80);
    // The dark cell shows a white silhouette whatever the colour.
    auto silhouette = at(golden, 660 + 2.5, 40 + 46 * 3 + 14);
    EXPECT_GT(silhouette[0], 200);
    EXPECT_EQ(silhouette[0], silhouette[2]);

    EXPECT_EQ(SeparatorSheet::image().tiffRepresentation(), dividerBefore);
}

TEST(StyleSheets, FlagsWriteToTheTemporaryFolderOrTheGivenPath) {
    const std::vector<std::pair<std::string, std::string>> sheets = {{"--separator-sheet", "separators.png"},
                                                                     {"--chevron-sheet", "chevrons.png"}};
    for (const auto& [flag, name] : sheets) {
        const std::string defaultPath = platform::fs::tempDir() + name;
        Printed p = capture([&] { return *dispatchFlags({"orvelline", flag}, flagTable()); });
        EXPECT_EQ(p.code, 0) << flag;
        const std::string what = flag == "--separator-sheet" ? "separator sheet" : "chevron sheet";
        EXPECT_EQ(p.out, what + " -> " + defaultPath + "\n");
        auto written = platform::Bitmap::readPNG(defaultPath);
        ASSERT_TRUE(written) << defaultPath;
        EXPECT_EQ(written->pixelWidth(), flag == "--separator-sheet" ? 1140 : 1560);

        const std::string explicitPath = scratch("sheets/" + name);
        platform::fs::makeDirs(scratch("sheets"));
        p = capture([&] { return *dispatchFlags({"orvelline", flag, explicitPath}, flagTable()); });
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(p.out, what + " -> " + explicitPath + "\n");
        EXPECT_TRUE(platform::Bitmap::readPNG(explicitPath));
    }
}

TEST(StyleSheets, RelativePathIsTakenFromTheWorkingDirectory) {
    const std::string dir = scratch("cwd");
    platform::fs::makeDirs(dir);
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Printed p = capture([] { return ChevronSheet::write("mine.png"); });
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.out, "chevron sheet -> mine.png\n");
    EXPECT_TRUE(platform::fs::isRegularFile(dir + "/mine.png"));
}

TEST(StyleSheets, FailedWritesAreReportedNeverPrintedAsWritten) {
    const std::string dir = scratch("fails");
    platform::fs::makeDirs(dir);
    const std::string victim = dir + "/victim.txt";
    ASSERT_TRUE(platform::fs::writeAtomic(victim, "keep me"));
    const std::string link = dir + "/link.png";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);

    struct Case {
        const char* what;
        std::string path;
        std::string reason;
    } cases[] = {
        {"missing folder", dir + "/no/such/folder/sheet.png", "does not exist"},
        {"symbolic link at the target", link, "symbolic link"},
        {"a folder at the target", dir, "is a folder"},
        {"a folder nobody may create files in", "/proc/orvelline-sheet.png", "could not"},
    };
    for (const auto& c : cases) {
        for (bool divider : {true, false}) {
            Printed p = capture([&] { return divider ? SeparatorSheet::write(c.path) : ChevronSheet::write(c.path); });
            EXPECT_EQ(p.code, 1) << c.what;
            EXPECT_EQ(p.out, "") << c.what;
            EXPECT_NE(p.err.find(c.reason), std::string::npos) << c.what << ": " << p.err;
            EXPECT_NE(p.err.find(divider ? "The separator sheet was not written to " : "The chevron sheet was not written"),
                      std::string::npos)
                << p.err;
        }
    }
    EXPECT_FALSE(platform::fs::exists(dir + "/no"));
    EXPECT_EQ(platform::fs::readFile(victim), "keep me");
    struct stat st{};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(platform::fs::listNames(dir).size(), 2u); // no temporary files left behind
}

TEST(StyleSheets, PictureThatCannotBeMadeEndsWithOneAndNothingPrinted) {
    const std::string path = scratch("never.png");
    platform::Bitmap::injectAllocationFailure(true);
    Printed p = capture([&] { return SeparatorSheet::write(path); });
    Printed q = capture([&] { return ChevronSheet::write(path); });
    platform::Bitmap::injectAllocationFailure(false);
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(q.code, 1);
    EXPECT_EQ(p.out + p.err + q.out + q.err, "");
    EXPECT_FALSE(platform::fs::exists(path));
}
