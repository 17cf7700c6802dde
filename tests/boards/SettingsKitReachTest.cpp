// What the boards use of the settings window, reached through the hooks the
// app wires: a board captured as the renders capture it, the board width of
// a closed Settings window, and a board snapshot read once per frozen render.
#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "tests/boards/BoardTestSupport.hpp"

using namespace orv;
using namespace orvtest;

namespace {

class BoardsReachSettings : public BoardTest {};

TEST_F(BoardsReachSettings, ABoardCapturesWithItsTilesDrawn) {
    auto zone = board({tileFor("com.zentrova.varnick", "Varnick", "Varnick is on", 10),
                       tileFor("com.zentrova.drovik", "Drovik", "Drovik", 40)},
                      std::make_shared<RecordingHost>());
    auto picture = SettingsKit::capture(*window_->contentView(), true);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 400);
    EXPECT_EQ(picture->pixelHeight(), 60);
    EXPECT_GE(SettingsKit::distinctColors(*picture), 5) << "the tiles drew real content";
}

TEST_F(BoardsReachSettings, ABoardIsSizedForTheDefaultSettingsPane) {
    const auto answer = SettingsKit::boardWidth();
    EXPECT_EQ(answer.width, 727);
    EXPECT_EQ(answer.source, "the default Settings size");
}

TEST_F(BoardsReachSettings, AFrozenRenderReadsTheBoardSnapshotOnce) {
    struct Freeze {
        Freeze() { PaneEnvironment::beginFreeze(); }
        ~Freeze() { PaneEnvironment::endFreeze(); }
    } freeze;
    const auto one = tileFor("com.zentrova.varnick", "Varnick", "Varnick is on", 10);
    const auto two = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 40);
    int reads = 0;
    auto probe = [&](const BucketTile& tile) {
        return [&reads, tile] {
            ++reads;
            return BucketModel::Snapshot{{tile}, {}};
        };
    };
    const auto first = SettingsKit::paneValue("bucketSnapshot", probe(one));
    const auto second = SettingsKit::paneValue("bucketSnapshot", probe(two));
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(second.tiles.size(), 1u);
    EXPECT_EQ(second.tiles[0].item.label, first.tiles[0].item.label);
}

} // namespace
