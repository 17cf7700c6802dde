// The keychain's generic passwords on the simulated Mac: statuses as the
// platform answers them, the access groups of the signature, the injected
// status, the scratch store and the file's privacy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/keychain/Keychain.hpp"

namespace {

namespace kc = platform::keychain;

const std::string kOwnGroup = "T3AM.com.example.app";
const std::string kSharedGroup = "T3AM.com.example.shared";

class KeychainFacility : public ::testing::Test {
protected:
    void SetUp() override {
        platform::host::setEntitlementsForTests(
            R"({"keychain-access-groups": [")" + kOwnGroup + R"(", ")" + kSharedGroup + R"("]})");
        kc::forgetCalls();
    }
    void TearDown() override {
        platform::host::setEntitlementsForTests(std::nullopt);
        kc::forgetCalls();
    }
    static kc::Query query(const std::string& account, std::optional<std::string> group = std::nullopt) {
        return kc::Query{"svc", account, std::move(group), true};
    }
    static kc::Status addOne(const std::string& account, const std::string& data,
                             std::optional<std::string> group = std::nullopt) {
        return kc::add(query(account, std::move(group)), data, kc::NewItem{"label " + account});
    }
    static std::vector<kc::Item> find(const kc::Query& q, kc::Limit limit = kc::Limit::All, bool withData = true) {
        std::vector<kc::Item> found;
        (void)kc::copyMatching(q, limit, withData, found);
        return found;
    }
};

TEST_F(KeychainFacility, StatusesOfAddUpdateCopyAndDelete) {
    EXPECT_EQ(kc::update(query("a"), "x"), kc::kItemNotFound);
    EXPECT_EQ(addOne("a", "first"), kc::kSuccess);
    EXPECT_EQ(addOne("a", "again"), kc::kDuplicateItem);
    EXPECT_EQ(addOne("a", "beside", kSharedGroup), kc::kSuccess); // another group is another item
    EXPECT_EQ(addOne("b", "bee"), kc::kSuccess);

    const auto own = find(query("a", kOwnGroup));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].data, "first");
    EXPECT_EQ(own[0].accessGroup, kOwnGroup); // the default group is the first
    EXPECT_EQ(own[0].label, "label a");
    EXPECT_EQ(find(query("a")).size(), 2u);
    EXPECT_EQ(find(query("a"), kc::Limit::One).size(), 1u);
    EXPECT_EQ(find(kc::Query{"svc", std::nullopt, std::nullopt, true}).size(), 3u);
    EXPECT_TRUE(find(query("a"), kc::Limit::One, false)[0].data.empty()); // attributes only

    EXPECT_EQ(kc::update(query("a", kOwnGroup), "second"), kc::kSuccess);
    EXPECT_EQ(find(query("a", kOwnGroup))[0].data, "second");
    EXPECT_EQ(find(query("a", kOwnGroup))[0].label, "label a");
    EXPECT_EQ(kc::remove(query("a")), kc::kSuccess);
    EXPECT_EQ(kc::remove(query("a")), kc::kItemNotFound);
    std::vector<kc::Item> none;
    EXPECT_EQ(kc::copyMatching(query("a"), kc::Limit::One, true, none), kc::kItemNotFound);
    EXPECT_EQ(find(query("b")).size(), 1u);
}

TEST_F(KeychainFacility, AGroupOutsideTheSignatureIsRefused) {
    EXPECT_EQ(addOne("a", "x", "OTHER.group"), kc::kMissingEntitlement);
    std::vector<kc::Item> found;
    EXPECT_EQ(kc::copyMatching(query("a", "OTHER.group"), kc::Limit::One, true, found), kc::kMissingEntitlement);
    ASSERT_EQ(addOne("a", "x"), kc::kSuccess);
    // The Mac takes the groups away: every call is refused, the item stays.
    ASSERT_TRUE(kc::setGroupsAllowed(false));
    EXPECT_TRUE(kc::accessGroups().empty());
    EXPECT_EQ(kc::copyMatching(query("a"), kc::Limit::One, true, found), kc::kMissingEntitlement);
    EXPECT_EQ(kc::remove(query("a")), kc::kMissingEntitlement);
    ASSERT_TRUE(kc::setGroupsAllowed(true));
    EXPECT_EQ(kc::accessGroups(), (std::vector<std::string>{kOwnGroup, kSharedGroup}));
    EXPECT_EQ(find(query("a")).size(), 1u);
    // A run without the entitlement holds no group at all.
    platform::host::setEntitlementsForTests(R"({})");
    EXPECT_EQ(addOne("c", "x"), kc::kMissingEntitlement);
}

TEST_F(KeychainFacility, AnInjectedStatusAnswersEveryCallAndChangesNothing) {
    ASSERT_EQ(addOne("a", "x"), kc::kSuccess);
    ASSERT_TRUE(kc::setInjectedStatus(kc::kInteractionNotAllowed));
    std::vector<kc::Item> found;
    EXPECT_EQ(kc::copyMatching(query("a"), kc::Limit::One, true, found), kc::kInteractionNotAllowed);
    EXPECT_EQ(kc::update(query("a"), "y"), kc::kInteractionNotAllowed);
    EXPECT_EQ(kc::remove(query("a")), kc::kInteractionNotAllowed);
    {
        const kc::Scratch scratch; // a scratch keychain answers it too
        EXPECT_EQ(addOne("s", "x"), kc::kInteractionNotAllowed);
    }
    ASSERT_TRUE(kc::setInjectedStatus(std::nullopt));
    EXPECT_EQ(find(query("a"))[0].data, "x");
}

TEST_F(KeychainFacility, AScratchKeychainLeavesTheMacsItemsAlone) {
    ASSERT_EQ(addOne("kept", "person's"), kc::kSuccess);
    {
        const kc::Scratch scratch;
        EXPECT_TRUE(find(query("kept")).empty());
        EXPECT_EQ(kc::remove(query("kept")), kc::kItemNotFound);
        EXPECT_EQ(addOne("kept", "scratch"), kc::kSuccess);
        EXPECT_EQ(find(query("kept"))[0].data, "scratch");
        EXPECT_EQ(kc::listItems().size(), 1u); // the Mac's own list is unchanged
    }
    const auto after = find(query("kept"));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].data, "person's");
    const kc::Scratch again; // gone with the last one
    EXPECT_TRUE(find(query("kept")).empty());
}

TEST_F(KeychainFacility, TheStoreIsPrivateAndKeepsAnyBytesButListsNoData) {
    const std::string bytes("\xff\x00pw\n", 5);
    ASSERT_EQ(addOne("bin", bytes), kc::kSuccess);
    EXPECT_EQ(find(query("bin"))[0].data, bytes);
    const std::string file = platform::fs::join(platform::fs::simmacRoot(), "keychain/items.json");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(platform::fs::dirName(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto listed = kc::listItems();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].data.empty());
    EXPECT_TRUE(kc::removeItems("svc", "bin"));
    EXPECT_FALSE(kc::removeItems("svc", "bin"));
}

TEST_F(KeychainFacility, ADamagedStoreIsKeptAsideWhole) {
    namespace fs = platform::fs;
    const std::string folder = fs::join(fs::simmacRoot(), "keychain");
    ASSERT_TRUE(fs::makeDirs(folder, 0700));
    const std::string damaged = R"({"items": [{"service": "svc", "account": "a", "data": 7}]})";
    ASSERT_TRUE(fs::writeAtomic(fs::join(folder, "items.json"), damaged));
    EXPECT_TRUE(kc::listItems().empty());
    EXPECT_NE(kc::lastProblem().find("items."), std::string::npos) << kc::lastProblem();
    std::vector<std::string> aside;
    for (const auto& name : fs::listNames(folder))
        if (name.rfind("items.json.damaged-", 0) == 0) aside.push_back(name);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::readFile(fs::join(folder, aside[0])), damaged);
    EXPECT_EQ(addOne("a", "x"), kc::kSuccess);
}

TEST_F(KeychainFacility, EveryCallIsRecorded) {
    (void)addOne("a", "x");
    (void)find(query("a"), kc::Limit::One, false);
    (void)find(query("a"));
    (void)kc::update(query("a"), "y");
    (void)kc::remove(query("a"));
    EXPECT_EQ(kc::calls(), (std::vector<kc::Call>{{"add", "svc", "a"},
                                                  {"copy", "svc", "a"},
                                                  {"copyData", "svc", "a"},
                                                  {"update", "svc", "a"},
                                                  {"delete", "svc", "a"}}));
    // A long run keeps only the latest calls, oldest first.
    kc::forgetCalls();
    for (int i = 0; i < 300; ++i) (void)find(query(std::to_string(i)), kc::Limit::One, false);
    const auto kept = kc::calls();
    ASSERT_EQ(kept.size(), 256u);
    EXPECT_EQ(kept.front(), (kc::Call{"copy", "svc", "44"}));
    EXPECT_EQ(kept.back(), (kc::Call{"copy", "svc", "299"}));
}

TEST_F(KeychainFacility, DataIsSealedOnDiskAndClearDataOfAnOlderBuildStillReads) {
    namespace fs = platform::fs;
    const std::string folder = fs::join(fs::simmacRoot(), "keychain");
    // An item an older build wrote in the clear (base64 "pw") reads as it is.
    ASSERT_TRUE(fs::makeDirs(folder, 0700));
    ASSERT_TRUE(fs::writeAtomic(fs::join(folder, "items.json"),
                                R"({"items": [{"service": "svc", "account": "old", "accessGroup": ")" + kOwnGroup +
                                    R"(", "label": "", "data": "cHc="}]})"));
    ASSERT_EQ(find(query("old")).size(), 1u);
    EXPECT_EQ(find(query("old"))[0].data, "pw");

    // The next write seals every item.
    ASSERT_EQ(addOne("a", "secret-value-1"), kc::kSuccess);
    const auto text = fs::readFile(fs::join(folder, "items.json"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("secret-value-1"), std::string::npos);
    EXPECT_EQ(text->find("c2VjcmV0LXZhbHVlLTE"), std::string::npos) << "not even as base64";
    EXPECT_EQ(text->find("\"data\""), std::string::npos);
    EXPECT_EQ(find(query("old"))[0].data, "pw");
    EXPECT_EQ(find(query("a"))[0].data, "secret-value-1");
    struct stat st {};
    ASSERT_EQ(::stat(fs::join(folder, "key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST_F(KeychainFacility, AnItemThatNeedsThePersonIsNeverReadSilently) {
    kc::Item it{"svc", "asks", kOwnGroup};
    it.data = "x";
    it.needsInteraction = true;
    ASSERT_EQ(kc::addAsOtherApp(it), kc::kSuccess);
    std::vector<kc::Item> found;
    EXPECT_EQ(kc::copyMatching(query("asks"), kc::Limit::One, false, found), kc::kSuccess) << "attributes need no one";
    kc::Query noDialog = query("asks");
    noDialog.authenticationUIFail = true;
    EXPECT_EQ(kc::copyMatching(noDialog, kc::Limit::One, true, found), kc::kInteractionNotAllowed);
    EXPECT_TRUE(found.empty());
    kc::setUserInteractionAllowed(false);
    EXPECT_EQ(kc::copyMatching(query("asks"), kc::Limit::One, true, found), kc::kInteractionNotAllowed);
    kc::setUserInteractionAllowed(true);
    EXPECT_EQ(kc::copyMatching(query("asks"), kc::Limit::One, true, found), kc::kSuccess);
    ASSERT_TRUE(kc::setNeedsInteraction("svc", "asks", false));
    EXPECT_EQ(kc::copyMatching(noDialog, kc::Limit::One, true, found), kc::kSuccess);
}

} // namespace
