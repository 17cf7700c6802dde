// Item keys: the bundle alone for an application's only item, else the
// identifier or the label's stable first piece; twins numbered from the left;
// the app's own readout keys and the button key.
#include <gtest/gtest.h>

#include "Orvelline/census/StageKeys.hpp"

using namespace orv;
namespace so = orv::StageOrder;

TEST(StageKeys, OneKeyPerItem) {
    const std::string cc = "com.apple.controlcenter";
    struct Row {
        so::KeyedItem item;
        std::set<std::string> singles;
        const char* key;
    } rows[] = {
        {{"com.openai.codex", "ChatGPT", ""}, {"com.openai.codex"}, "com.openai.codex"},
        {{"com.openai.codex", "ChatGPT", ""}, {}, "com.openai.codex#chatgpt"},
        // The identifier wins over the label and keeps its digits.
        {{cc, "Wi-Fi", "com.apple.menuextra.wifi"}, {}, "com.apple.controlcenter#comapplemenuextrawifi"},
        {{"com.x", "A", "Item.2"}, {}, "com.x#item2"},
        // A label keeps its letters before the first comma or colon.
        {{cc, "Wi\u2011Fi, connected, 3 bars", ""}, {}, "com.apple.controlcenter#wifi"},
        {{"com.drive", "Backup 2: Syncing", ""}, {}, "com.drive#backup"},
        {{"com.drive", "Backup 2: Needs attention", ""}, {}, "com.drive#backup"},
        {{"com.battery", "Battery, 80%", ""}, {}, "com.battery#battery"},
        // The first non-empty piece is the name.
        {{"com.x", ",:Stage: left", ""}, {}, "com.x#stage"},
        {{"com.x", "", ""}, {}, "com.x#"},
        // A single in the set is the bundle whatever its item says.
        {{"com.x", "Anything", "some.id"}, {"com.x"}, "com.x"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(so::keys({r.item}, r.singles), std::vector<std::string>{r.key}) << r.item.label;
}

TEST(StageKeys, TwinsAreNumberedFromTheLeft) {
    const std::vector<so::KeyedItem> items = {
        {"com.x", "Drive: one", ""}, {"com.y", "Other", ""}, {"com.x", "Drive, two", ""}, {"com.x", "Drive", ""}};
    EXPECT_EQ(so::keys(items, {}),
              (std::vector<std::string>{"com.x#drive", "com.y#other", "com.x#drive#1", "com.x#drive#2"}));
    EXPECT_EQ(so::keys({{"com.y", "A", ""}, {"com.y", "B", ""}}, {"com.y"}),
              (std::vector<std::string>{"com.y", "com.y#1"}));
}

TEST(StageKeys, OwnReadoutsAndTheButton) {
    EXPECT_EQ(so::ownKey(so::buttonIdent), so::buttonKey);
    EXPECT_EQ(std::string(so::buttonKey), "com.zentrova.orvelline#orvellinelogo");
    for (const char* ident : so::syncableOwn) EXPECT_EQ(so::ownReadout(so::ownKey(ident)), std::string(ident));
    EXPECT_EQ(so::ownReadout("com.zentrova.orvelline#orvellineweather"), std::string("orvelline.weather"));
    // A foreign key that merely ends like a readout, the button and a near miss.
    for (const char* key : {"com.other.app#orvellineweather", "com.zentrova.orvelline#orvellinelogo",
                            "com.zentrova.orvelline#orvellineweather#1", "orvellineweather"})
        EXPECT_FALSE(so::ownReadout(key).has_value()) << key;
    EXPECT_EQ(so::pinnedBySystem, std::set<std::string>{"com.apple.controlcenter#comapplemenuextraaudiovideo"});
}

TEST(StageKeys, TheButtonLeadsWithNothingLostOrRepeated) {
    const std::string b = StageOrder::buttonKey;
    const struct {
        std::vector<std::string> order, expected;
    } rows[] = {
        {{"a", "b", "c", "d", b, "e", "f", "g", "h"}, {b, "a", "b", "c", "d", "e", "f", "g", "h"}},
        {{b, "a", "b"}, {b, "a", "b"}},
        {{"a", "b"}, {"a", "b"}},
        {{}, {}},
        {{"a", b, "c", b}, {b, "a", "c"}},
    };
    for (const auto& r : rows) EXPECT_EQ(StageOrder::buttonFirst(r.order), r.expected);
}

TEST(StageKeys, AHandEditMovesOnlyTheDraggedIcons) {
    const std::string b = StageOrder::buttonKey;
    using Keys = std::vector<std::string>;
    const struct {
        const char* what;
        Keys published, live;
        std::set<std::string> moved;
        Keys expected;
    } rows[] = {
        {"only the moved icon changes place; x never joins", {"a", "b", "c", "d"}, {"b", "x", "a", "c", "d"}, {"a"},
         {"b", "a", "c", "d"}},
        {"a moved icon new to the order joins beside its left neighbour", {"a", "b"}, {"a", "n", "b"}, {"n"},
         {"a", "n", "b"}},
        {"no left neighbour in the order: first, then the button leads", {b, "a", "b"}, {"z", "b", b, "a"}, {"b"},
         {b, "b", "a"}},
        {"two icons of one app keep their live sequence", {b, "k#1", "a", "k#2"}, {b, "a", "k#2", "k#1"},
         {"k#1", "k#2"}, {b, "a", "k#2", "k#1"}},
        {"a moved key that is not live leaves the order", {b, "a", "gone"}, {b, "a"}, {"gone"}, {b, "a"}},
    };
    for (const auto& r : rows) EXPECT_EQ(StageOrder::handEdit(r.published, r.live, r.moved), r.expected) << r.what;
}
