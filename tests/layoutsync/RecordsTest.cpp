// The layout records and files: the format, strict reads of other Macs'
// files, the device identity and the named-layout merge.
#include "Orvelline/foundation/EventLog.hpp"
#include "tests/layoutsync/LayoutSyncTestSupport.hpp"

using namespace layouttest;
using orv::IconPlan;

namespace {

using Records = LayoutSyncTest;

TEST_F(Records, ALayoutWithOrderAndRecordsRoundTripsInSortedBytes) {
    auto l = layout(plan({"b", "a"}, {"c"}, {"d"}), 1780000000.25, "DEV-A");
    l.mainOrder = std::vector<std::string>{"com.zentrova.orvelline#orvellinelogo", "com.apple.controlcenter#wifi"};
    l.moves = LS::MoveRecords{{"c", {"hide", std::string("x"), 12.5}}, {"a", {"keep", std::nullopt, 3}}};
    const std::string text = bytes(l);
    EXPECT_EQ(LS::decode(text), l);
    // Keys sorted at every level, the plan's and each record's included.
    EXPECT_EQ(text.rfind("{\"editedAt\":", 0), 0u) << text;
    EXPECT_NE(text.find("\"moves\":{\"a\":{\"at\":3.0,\"side\":\"keep\"},\"c\":{\"after\":\"x\",\"at\":12.5"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"plan\":{\"alwaysHide\":[\"d\"],\"hide\":[\"c\"],\"importedAt\":\"\",\"show\":[\"b\",\"a\"]"),
              std::string::npos)
        << text;
    // Equal content, equal bytes, however it was built.
    LS::AccountLayout again = l;
    again.moves = LS::MoveRecords{{"a", {"keep", std::nullopt, 3}}, {"c", {"hide", std::string("x"), 12.5}}};
    EXPECT_EQ(bytes(again), text);
}

TEST_F(Records, OlderFilesDecodeAndOtherMacsGarbageIsRefused) {
    const auto old = LS::decode(R"({"plan":{"show":["x"],"hide":[],"alwaysHide":[],"source":"","importedAt":""},)"
                                R"("editedAt":1,"editedOn":"a","editedOnName":"a"})");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->plan.show, std::vector<std::string>{"x"});
    EXPECT_FALSE(old->mainOrder);
    EXPECT_FALSE(old->moves);
    const std::string planText = R"("plan":{"show":["x"],"hide":[],"alwaysHide":[],"source":"","importedAt":""})";
    struct Row {
        const char* what;
        std::string text;
        bool decodes;
    } rows[] = {
        {"null order and records read as absent", "{" + planText + R"(,"editedAt":1,"editedOn":"a","editedOnName":"a","mainOrder":null,"moves":null,"later":7})", true},
        {"a truncated file", "{", false},
        {"no device", "{" + planText + R"(,"editedAt":1,"editedOnName":"a"})", false},
        {"a time as text", "{" + planText + R"(,"editedAt":"1","editedOn":"a","editedOnName":"a"})", false},
        {"a plan short of a member", R"({"plan":{"show":[],"hide":[],"alwaysHide":[],"source":""},"editedAt":1,"editedOn":"a","editedOnName":"a"})", false},
        {"a number in the order", "{" + planText + R"(,"editedAt":1,"editedOn":"a","editedOnName":"a","mainOrder":["a",2]})", false},
        {"a record without a time", "{" + planText + R"(,"editedAt":1,"editedOn":"a","editedOnName":"a","moves":{"x":{"side":"hide"}}})", false},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::decode(r.text).has_value(), r.decodes) << r.what;

    const auto odd = LS::decode("{" + planText +
                                R"(,"editedAt":1,"editedOn":"a","editedOnName":"a","moves":{"x":{"side":"sideways","at":2},"y":{"side":"hide","at":2}}})");
    ASSERT_TRUE(odd && odd->moves);
    EXPECT_EQ(odd->moves->size(), 1u) << "a record naming no known side is never kept";
    EXPECT_TRUE(odd->moves->count("y"));
}

TEST_F(Records, TheIdentityVerdict) {
    using V = LS::IdentityVerdict;
    using O = std::optional<std::string>;
    struct Row {
        const char* what;
        O bound, here, shared;
        V want;
    } rows[] = {
        {"unreadable hardware changes nothing", O("f1"), std::nullopt, O("Studio"), V::keep},
        {"empty hardware counts as unreadable", std::nullopt, O(""), O("Studio"), V::keep},
        {"the same hardware", O("f1"), O("f1"), O("Studio"), V::keep},
        {"other hardware", O("f1"), O("f2"), std::nullopt, V::remint},
        {"unbound, last published under another name", std::nullopt, O("f2"), O("Studio"), V::remint},
        {"unbound, last published under this name", std::nullopt, O("f2"), O("Ada's MacBook"), V::bind},
        {"unbound, never published", std::nullopt, O("f2"), std::nullopt, V::bind},
        {"an empty bound fingerprint counts as unbound", O(""), O("f2"), O(""), V::bind},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::identityVerdict(r.bound, r.here, r.shared, "Ada's MacBook"), r.want) << r.what;
}

TEST_F(Records, TheDeviceIdStaysWithItsHardwareAndIsRemintedOnOther) {
    const std::string first = LS::deviceID();
    EXPECT_EQ(defaults().getString(LS::deviceIDKey), first);
    ASSERT_TRUE(defaults().getString(LS::deviceFingerprintKey));
    LS::forgetResolvedDeviceIDForTests();
    EXPECT_EQ(LS::deviceID(), first) << "the same hardware keeps its id";

    LS::forgetResolvedDeviceIDForTests();
    hardware.reset();
    EXPECT_EQ(LS::deviceID(), first) << "unreadable hardware changes nothing";

    LS::forgetResolvedDeviceIDForTests();
    hardware = "99999999-2222-3333-4444-555555555555"; // the data came over to another Mac
    const std::string fresh = LS::deviceID();
    EXPECT_NE(fresh, first);
    EXPECT_NE(events().find("this Mac carried another Mac's layout id " + first.substr(0, 8) +
                                         " (copied by a move); it has its own now, " + fresh.substr(0, 8)),
              std::string::npos);

    // A legacy id without a fingerprint, last used under this Mac's own name, is bound.
    LS::forgetResolvedDeviceIDForTests();
    defaults().remove(LS::deviceFingerprintKey);
    ASSERT_TRUE(orv::StoredFile::save(LS::path(), bytes(layout(plan({"a"}, {}), 5, fresh, *name))));
    EXPECT_EQ(LS::deviceID(), fresh);
    EXPECT_TRUE(defaults().getString(LS::deviceFingerprintKey));
}

TEST_F(Records, NamedLayoutsMergeAliveFromEitherSide) {
    using N = LS::NamedLayout;
    const auto arranged = [](double at, const char* on) { return std::optional(layout(plan({"a"}, {}), at, on)); };
    struct Row {
        const char* what;
        std::map<std::string, N> local, incoming, want;
    } rows[] = {
        {"another Mac's new layout arrives", {}, {{"n1", N{"Desk", 5, arranged(5, "B"), {}}}},
         {{"n1", N{"Desk", 5, arranged(5, "B"), {}}}}},
        {"the newer name wins", {{"n1", N{"Desk", 5, {}, {}}}}, {{"n1", N{"Office", 6, {}, {}}}},
         {{"n1", N{"Office", 6, {}, {}}}}},
        {"a rename without an arrangement never erases one", {{"n1", N{"Desk", 5, arranged(5, "A"), {}}}},
         {{"n1", N{"Office", 6, {}, {}}}}, {{"n1", N{"Office", 6, arranged(5, "A"), {}}}}},
        {"the newer delete wins", {{"n1", N{"Desk", 5, {}, 7.0}}}, {{"n1", N{"Desk", 5, {}, 9.0}}},
         {{"n1", N{"Desk", 5, {}, 9.0}}}},
        {"an equal-time layout goes to the later device", {{"n1", N{"Desk", 5, arranged(8, "A"), {}}}},
         {{"n1", N{"Desk", 5, arranged(8, "B"), {}}}}, {{"n1", N{"Desk", 5, arranged(8, "B"), {}}}}},
        {"a tombstone keeps no arrangement", {{"n1", N{"Desk", 5, arranged(6, "A"), {}}}},
         {{"n1", N{"Desk", 5, {}, 9.0}}}, {{"n1", N{"Desk", 5, {}, 9.0}}}},
        {"nor does an older arrangement arriving at one", {{"n1", N{"Desk", 5, {}, 9.0}}},
         {{"n1", N{"Desk", 5, arranged(6, "B"), {}}}}, {{"n1", N{"Desk", 5, {}, 9.0}}}},
        {"a newer arrangement brings it back whole", {{"n1", N{"Desk", 5, {}, 9.0}}},
         {{"n1", N{"Desk", 5, arranged(10, "B"), {}}}}, {{"n1", N{"Desk", 5, arranged(10, "B"), 9.0}}}},
    };
    for (const auto& r : rows) EXPECT_EQ(LS::NamedLayouts::merge(r.local, r.incoming), r.want) << r.what;

    const std::map<std::string, N> a{{"n1", N{"Alpha", 5, arranged(8, "A"), 3.0}}, {"n2", N{"Two", 1, {}, {}}}};
    const std::map<std::string, N> b{{"n1", N{"Beta", 5, arranged(8, "B"), {}}}, {"n3", N{"Three", 2, {}, 4.0}}};
    EXPECT_EQ(LS::NamedLayouts::merge(a, b), LS::NamedLayouts::merge(b, a)) << "an equal-time tie settles alike";
    EXPECT_EQ(LS::NamedLayouts::merge(a, a), a);

    EXPECT_FALSE((N{"Desk", 5, {}, 6.0}).isLive());
    EXPECT_TRUE((N{"Desk", 5, arranged(7, "A"), 6.0}).isLive()) << "an edit after the delete brings it back";
    const LS::NamedLayouts set{a};
    EXPECT_EQ(LS::decodeNamed(LS::encodeNamed(set).value()), set);
    // A deleted layout is written with its name and times only.
    const auto tomb = LS::encodeNamed(LS::NamedLayouts{{{"n1", N{"Desk", 5, arranged(6, "A"), 9.0}}}}).value();
    EXPECT_EQ(tomb, R"({"layouts":{"n1":{"deletedAt":9.0,"name":"Desk","nameEditedAt":5.0}}})");
}

TEST_F(Records, WritingFollowsTheChosenLayoutAndNeverAMissingOne) {
    const auto mine = layout(plan({"a"}, {"b"}), 10, "DEV-A");
    ASSERT_TRUE(LS::write(mine));
    EXPECT_EQ(LS::readShared(), mine);
    EXPECT_EQ(LS::read(), mine);

    // Following a named layout that is gone: nothing is written anywhere.
    defaults().set(orv::Personas::layoutProfileKey, std::string("gone"));
    const auto before = file(LS::path());
    EXPECT_FALSE(LS::write(layout(plan({"z"}, {}), 11, "DEV-A")));
    EXPECT_EQ(file(LS::path()), before);
    EXPECT_FALSE(platform::fs::exists(LS::namedPath()));

    // Following a live one: it takes the layout and layout.json stays.
    ASSERT_TRUE(LS::writeNamed(LS::NamedLayouts{{{"gone", LS::NamedLayout{"Desk", 1, {}, {}}}}}));
    EXPECT_EQ(LS::activeProfile(), "gone");
    const auto named = layout(plan({"n"}, {}), 12, "DEV-A");
    EXPECT_TRUE(LS::write(named));
    EXPECT_EQ(LS::read(), named);
    EXPECT_EQ(file(LS::path()), before);

    // An unreadable layouts.json is never replaced.
    ASSERT_TRUE(orv::StoredFile::save(LS::namedPath(), "{"));
    EXPECT_FALSE(LS::write(named));
    EXPECT_EQ(file(LS::namedPath()), std::optional<std::string>("{"));
    EXPECT_EQ(LS::activeProfile(), "");
}

TEST_F(Records, AnUnreadableSharedFileIsKeptAsideBeforeItIsReplaced) {
    ASSERT_TRUE(orv::StoredFile::save(LS::path(), "not a layout"));
    EXPECT_FALSE(LS::readShared());
    ASSERT_TRUE(LS::write(layout(plan({"a"}, {}), 1, "DEV-A")));
    EXPECT_TRUE(LS::readShared());
    bool kept = false;
    for (const auto& n : platform::fs::listNames(platform::fs::dirName(LS::path())))
        if (n.rfind("layout.json.damaged", 0) == 0)
            kept = file(platform::fs::dirName(LS::path()) + "/" + n) == std::optional<std::string>("not a layout");
    EXPECT_TRUE(kept);
}

} // namespace
