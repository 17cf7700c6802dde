// Defaults stores: suites, layers, registration, notifications, fault injection.
#include <thread>

#include <gtest/gtest.h>

#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"

using platform::Defaults;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
using std::nullopt;

namespace {

// Puts the argument domain back after a test that sets it.
struct ArgumentDomainGuard {
    ValueDict saved = Defaults::argumentDomain();
    ~ArgumentDomainGuard() { Defaults::setArgumentDomain(saved); }
};

std::optional<ValueDict> fileContents(const std::string& path) {
    auto bytes = platform::fs::readFile(path);
    if (!bytes) return nullopt;
    auto v = platform::plist::decode(*bytes);
    if (!v || !v->asDictionary()) return nullopt;
    return *v->asDictionary();
}

} // namespace

TEST(DefaultsStore, SuitesAreOneObjectPerNameAndRefuseReservedNames) {
    Defaults* a = Defaults::suite("orvelline.cli.collapsed");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Defaults::suite("orvelline.cli.collapsed"), a);
    EXPECT_NE(Defaults::suite("orvelline.selftest.collapsed"), a);
    EXPECT_NE(a, &Defaults::standard());
    EXPECT_EQ(&Defaults::standard(), &Defaults::standard());
    EXPECT_TRUE(Defaults::standard().isStandard());
    EXPECT_FALSE(a->isStandard());

    EXPECT_EQ(Defaults::appDomain(), std::string("com.zentrova.orvelline"));
    EXPECT_EQ(Defaults::standard().domain(), "com.zentrova.orvelline");
    for (const char* refused : {"", "com.zentrova.orvelline", "NSGlobalDomain", ".GlobalPreferences", "..",
                                "../escape", "a/b"})
        EXPECT_EQ(Defaults::suite(refused), nullptr) << refused;

    // Another app's domain opens as a suite on that app's own file.
    Defaults* other = Defaults::suite("com.example.clock");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->filePath(), platform::fs::home() + "/Library/Preferences/com.example.clock.plist");
}

TEST(DefaultsStore, AppDomainCanBeRepointedForTests) {
    Defaults& standard = Defaults::standard();
    Defaults::setAppDomain("app.zentrova.test.standard");
    EXPECT_EQ(&Defaults::standard(), &standard);
    EXPECT_EQ(standard.domain(), "app.zentrova.test.standard");
    EXPECT_EQ(Defaults::suite("app.zentrova.test.standard"), nullptr);
    EXPECT_NE(Defaults::suite("com.zentrova.orvelline"), nullptr);
    ASSERT_TRUE(standard.set("k", 1));
    Defaults::flushSoonWrites(); // sets are written behind
    EXPECT_TRUE(platform::fs::exists(platform::fs::home() + "/Library/Preferences/app.zentrova.test.standard.plist"));
    Defaults::setAppDomain(std::string("com.zentrova.orvelline"));
}

TEST(DefaultsStore, ReadsLookInArgumentThenFileThenRegistration) {
    ArgumentDomainGuard guard;
    Defaults& d = *Defaults::suite("app.zentrova.test.layers");
    d.registerDefaults({{"k", "registered"}, {"onlyRegistered", 12.0}});
    EXPECT_EQ(d.getString("k"), "registered");

    ASSERT_TRUE(d.set("k", "stored"));
    EXPECT_EQ(d.getString("k"), "stored"); // stored beats registered

    Defaults::setArgumentDomain({{"k", "argument"}});
    EXPECT_EQ(d.getString("k"), "argument"); // the argument domain beats both
    EXPECT_EQ(Defaults::standard().getString("k"), "argument"); // and is process wide

    // The merged view follows the same order; the stored view holds only the file.
    auto merged = d.dictionaryRepresentation();
    EXPECT_EQ(merged["k"], Value("argument"));
    EXPECT_EQ(merged["onlyRegistered"], Value(12.0));
    EXPECT_EQ(d.persistentDomain("app.zentrova.test.layers"), (ValueDict{{"k", "stored"}}));
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"k", "onlyRegistered"}));

    Defaults::setArgumentDomain({});
    ASSERT_TRUE(d.remove("k"));
    EXPECT_EQ(d.getString("k"), "registered"); // registration shows again
    EXPECT_EQ(d.registeredDefaults().size(), 2u);
    EXPECT_FALSE(d.persistentDomain("app.zentrova.test.never-written"));
}

TEST(DefaultsStore, RegisterReplaceSwapsOneDerivedDefault) {
    Defaults& d = *Defaults::suite("app.zentrova.test.derived");
    d.registerDefaults({{"hideTwoDividers", false}, {"other", 1}});
    d.registerReplace("hideTwoDividers", Value(true));
    EXPECT_EQ(d.getBool("hideTwoDividers"), true);
    EXPECT_EQ(d.getInteger("other"), 1);
    ASSERT_TRUE(d.set("hideTwoDividers", false));
    d.registerReplace("hideTwoDividers", Value(true));
    EXPECT_EQ(d.getBool("hideTwoDividers"), false); // a stored value always wins
    d.registerReplace("other", nullopt);
    EXPECT_EQ(d.get("other"), nullopt);
}

TEST(DefaultsStore, ScratchCollapsedFlagStartsFromTheStandardValue) {
    // Absent or not a bool counts as true; a stored bool is taken as it is.
    auto carried = [] { return Defaults::standard().getBool("hideCollapsed").value_or(true); };
    EXPECT_TRUE(carried());
    Defaults::standard().set("hideCollapsed", 0); // a number is never a bool
    EXPECT_TRUE(carried());
    Defaults::standard().set("hideCollapsed", false);
    EXPECT_FALSE(carried());

    Defaults* scratch = Defaults::suite("orvelline.cli.collapsed");
    ASSERT_NE(scratch, nullptr);
    ASSERT_TRUE(scratch->set("hideCollapsed", carried()));
    EXPECT_EQ(scratch->getBool("hideCollapsed"), false);
    Defaults::flushSoonWrites();
    EXPECT_EQ(fileContents(platform::fs::home() + "/Library/Preferences/orvelline.cli.collapsed.plist"),
              (ValueDict{{"hideCollapsed", false}}));
}

TEST(DefaultsStore, TypedReadsOfStoredValues) {
    Defaults& d = *Defaults::suite("app.zentrova.test.typed");
    ASSERT_TRUE(d.setMany({{"seconds", Value(12.0)},
                           {"fraction", Value(20.5)},
                           {"flag", Value(true)},
                           {"name", Value("x")},
                           {"names", Value(ValueArray{"a", "b"})},
                           {"mixed", Value(ValueArray{"a", 1})},
                           {"seats", Value(ValueArray{1, 2.5})},
                           {"blob", Value::data("zz")},
                           {"when", Value::date(1'780'000'000)},
                           {"map", Value(ValueDict{{"a", 1}})}}));
    EXPECT_EQ(d.getInteger("seconds"), 12);
    EXPECT_EQ(d.getInteger("fraction"), nullopt);
    EXPECT_EQ(d.getInteger("flag"), nullopt);
    EXPECT_EQ(d.getDouble("flag"), 0.0);
    EXPECT_EQ(d.getDouble("fraction"), 20.5);
    EXPECT_FALSE(d.isNumber("flag"));
    EXPECT_TRUE(d.isNumber("seconds"));
    EXPECT_EQ(d.getBool("seconds"), nullopt);
    EXPECT_EQ(d.getString("seconds"), nullopt);
    EXPECT_EQ(d.getStringArray("names"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.getStringArray("mixed"), nullopt);
    EXPECT_EQ(d.getNumberArray("seats"), (std::vector<double>{1, 2.5}));
    EXPECT_TRUE(d.getNumberArray("mixed").empty());
    EXPECT_EQ(d.getData("blob"), "zz");
    EXPECT_EQ(d.getDate("when"), 1'780'000'000.0);
    EXPECT_EQ(d.getDictionary("map"), (ValueDict{{"a", 1}}));
    EXPECT_EQ(d.getArray("map"), nullopt);

    // What comes back from the store is a number object, as the system hands it out:
    // the loose coercion truncates it rather than rounding.
    EXPECT_EQ(d.get("fraction")->kind(), Value::Kind::Number);
    EXPECT_EQ(d.get("fraction")->looseInteger(), 20);
    d.registerDefaults({{"registered", 2.5}});
    EXPECT_EQ(d.get("registered")->kind(), Value::Kind::Number);

    ASSERT_TRUE(d.set("name", Value())); // null removes
    EXPECT_EQ(d.get("name"), nullopt);
}

TEST(DefaultsStore, ReadBackFaultDropsTheWriteOfThatKeyOnly) {
    Defaults& d = *Defaults::suite("app.zentrova.test.fault");
    ASSERT_TRUE(d.set("kept", 1));
    d.setReadBackFault("lost", true);
    d.registerDefaults({{"lost", "registered"}});
    EXPECT_TRUE(d.setMany({{"lost", Value(5)}, {"also", Value(6)}}));
    EXPECT_EQ(d.get("lost"), nullopt);
    EXPECT_EQ(d.getInteger("also"), 6);
    EXPECT_EQ(d.dictionaryRepresentation().count("lost"), 0u);
    EXPECT_EQ(d.persistentDomain(d.domain())->count("lost"), 0u);

    d.setReadBackFault("lost", false);
    EXPECT_EQ(d.getString("lost"), "registered");
    ASSERT_TRUE(d.set("lost", 7));
    EXPECT_EQ(d.getInteger("lost"), 7);
}

TEST(DefaultsStore, WritesAreBinaryPlistsWithNoTemporaryLeftovers) {
    Defaults& d = *Defaults::suite("app.zentrova.test.binary");
    for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(d.set("k" + std::to_string(k), k));
    }
    Defaults::flushSoonWrites();
    const std::string path = d.filePath();
    auto bytes = platform::fs::readFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->rfind("bplist00", 0), 0u);
    for (const auto& name : platform::fs::listNames(platform::fs::dirName(path)))
        EXPECT_EQ(name.find(".sb-"), std::string::npos) << name;
    EXPECT_TRUE(platform::fs::exists(path + ".lock"));
}

TEST(DefaultsStore, ChangeNoticeComesAfterTheLockOnTheWritingThread) {
    Defaults& d = *Defaults::suite("app.zentrova.test.notice");
    std::vector<Defaults*> seen;
    std::thread::id noticeThread;
    int depth = 0;
    auto token = Defaults::addChangeObserver([&](Defaults* store) {
        seen.push_back(store);
        noticeThread = std::this_thread::get_id();
        // Re-entering the store from the handler must not deadlock.
        if (depth++ == 0) {
            EXPECT_EQ(d.getInteger("a"), 1);
            d.set("echo", true);
        }
    });
    std::thread writer([&] { d.set("a", 1); });
    const auto writerId = writer.get_id();
    writer.join();
    EXPECT_EQ(noticeThread, writerId);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], &d);
    EXPECT_EQ(d.getBool("echo"), true);

    Defaults::removeChangeObserver(token);
    d.set("b", 2);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(DefaultsStore, KeyObserversGetTheNewMergedValue) {
    Defaults& d = Defaults::standard();
    std::vector<std::optional<Value>> colors;
    auto token = d.observeKey("closedCurtainColor", [&](const std::optional<Value>& v) { colors.push_back(v); });
    d.set("curtainStyle", "plain"); // another key: no call
    d.set("closedCurtainColor", "#112233");
    d.registerDefaults({{"closedCurtainColor", "#000000"}}); // hidden by the stored value: no call
    d.remove("closedCurtainColor");                          // the registered value shows
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0], Value("#112233"));
    EXPECT_EQ(colors[1], Value("#000000"));
    d.removeKeyObserver(token);
    d.set("closedCurtainColor", "#445566");
    EXPECT_EQ(colors.size(), 2u);
}

TEST(DefaultsStore, PersistentDomainsCanBeReplacedAndRemovedByName) {
    Defaults& d = *Defaults::suite("app.zentrova.test.snapshot");
    ASSERT_TRUE(d.set("a", 1));
    ASSERT_TRUE(d.setPersistentDomain({{"b", 2}}, "app.zentrova.test.snapshot"));
    EXPECT_EQ(d.get("a"), nullopt);
    EXPECT_EQ(d.getInteger("b"), 2);

    // Scratch suites are emptied by name before use, from any store.
    ASSERT_TRUE(Defaults::standard().removePersistentDomain("app.zentrova.test.snapshot"));
    EXPECT_EQ(d.get("b"), nullopt);
    EXPECT_FALSE(d.persistentDomain("app.zentrova.test.snapshot"));
    EXPECT_FALSE(platform::fs::exists(d.filePath()));
    EXPECT_TRUE(d.synchronize());
}
