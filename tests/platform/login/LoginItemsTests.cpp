// The simulated Mac's login-item service: one registration per identifier
// that follows the copy registering it, the approval and the person's
// switches, the scripted answers, and the background-task database written
// after every change and listed only with Full Disk Access.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/simstate/MachineFile.hpp"

namespace {

namespace login = platform::login;

class LoginService : public ::testing::Test {
protected:
    void SetUp() override {
        id = platform::host::bundleIdentifier();
        platform::privacy::setIdentityForTests(id);
    }
    void TearDown() override {
        platform::privacy::setIdentityForTests(std::nullopt);
        platform::privacy::forgetCache();
    }
    std::string id; // this process's, which its main-app service registers
    static std::string folder() { return platform::fs::systemPath(login::kDatabaseFolder); }
};

TEST_F(LoginService, RegistrationFollowsTheCopyAndTheApprovalSetting) {
    auto svc = login::mainAppService();
    ASSERT_TRUE(svc);
    EXPECT_EQ(svc->identifier(), id);
    EXPECT_EQ(svc->status(), 0);
    std::string error;
    ASSERT_TRUE(svc->registerService(&error)) << error;
    EXPECT_EQ(svc->status(), 1);
    ASSERT_EQ(login::rows().size(), 1u);
    EXPECT_EQ(login::rows()[0].path, svc->path());
    EXPECT_TRUE(login::rows()[0].registration);

    // Another copy of the same identifier re-points the one registration.
    ASSERT_TRUE(login::addRecord(id, "/Users/x/Developer/gone/App.app", true));
    ASSERT_EQ(login::rows().size(), 2u);
    EXPECT_FALSE(login::rows()[1].registration) << "a registration exists: the record is one more row";
    ASSERT_TRUE(svc->unregisterService(&error)) << error;
    EXPECT_EQ(svc->status(), 0) << "the left-over row is no registration";
    ASSERT_EQ(login::rows().size(), 1u);
    EXPECT_TRUE(svc->unregisterService(&error)) << "withdrawing nothing succeeds";

    ASSERT_TRUE(login::setApprovalRequired(true));
    ASSERT_TRUE(svc->registerService(&error));
    EXPECT_EQ(svc->status(), 2);
    ASSERT_TRUE(login::setAllowed(id, true));
    EXPECT_EQ(svc->status(), 1);
    ASSERT_TRUE(login::setAllowed(id, false));
    EXPECT_EQ(svc->status(), 2) << "switched off by the person reads as waiting for approval";
    ASSERT_TRUE(login::setAllowed(id, true));
    EXPECT_EQ(login::rows().size(), 1u) << "off and on again drops the rows of missing copies";
    EXPECT_EQ(login::rows()[0].path, svc->path());
}

TEST_F(LoginService, ARecordWithoutARegistrationBecomesItAndRemoveActsAsAPerson) {
    ASSERT_TRUE(login::addRecord("com.example.other", "/Applications/Other.app", false));
    auto other = login::loginItemService("com.example.other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status(), 2);
    EXPECT_FALSE(login::removeRecord("com.example.other", std::string("/elsewhere/Other.app")));
    EXPECT_TRUE(login::removeRecord("com.example.other", std::string("/Applications/Other.app")));
    EXPECT_EQ(other->status(), 0);
    EXPECT_FALSE(login::removeRecord("com.example.other", std::nullopt));
    EXPECT_FALSE(login::copyExists("/Applications/Other.app"));
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::systemPath("/Applications/Other.app")));
    EXPECT_TRUE(login::copyExists("/Applications/Other.app"));
}

TEST_F(LoginService, ScriptedAnswers) {
    ASSERT_TRUE(login::setServiceScript({login::Mode::refuse, "Operation not permitted"}));
    auto svc = login::mainAppService();
    ASSERT_TRUE(svc);
    std::string error;
    EXPECT_FALSE(svc->registerService(&error));
    EXPECT_EQ(error, "Operation not permitted");
    EXPECT_FALSE(svc->unregisterService(&error));
    EXPECT_TRUE(login::rows().empty());
    ASSERT_TRUE(login::setServiceScript({login::Mode::notfound, ""}));
    EXPECT_EQ(svc->status(), 3);
    ASSERT_TRUE(login::setServiceScript({login::Mode::none, ""}));
    EXPECT_FALSE(login::mainAppService());
    EXPECT_FALSE(login::agentService("x.plist"));
    ASSERT_TRUE(login::setServiceScript({}));
    EXPECT_TRUE(login::mainAppService());
}

TEST_F(LoginService, TheDatabaseHoldsOneAppRecordPerRowInTheAccountsFileOnly) {
    const auto uuid = platform::host::accountUUID();
    ASSERT_TRUE(uuid);
    EXPECT_EQ(platform::host::accountUUID(), uuid) << "made once";
    EXPECT_EQ(uuid->size(), 36u);
    ASSERT_TRUE(login::addRecord("com.example.a", "/Users/x/My Apps/A.app", true));
    ASSERT_TRUE(login::addRecord("com.example.b", "/Applications/B.app", false));

    auto names = platform::fs::listNames(folder());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BackgroundItems-v16.btm", "BackgroundItems-v18-" + *uuid + ".btm",
                                               "BackgroundItems-v18.btm"}));
    auto objectsOf = [&](const std::string& name) {
        const auto top = platform::plist::decode(*platform::fs::readFile(folder() + "/" + name));
        return top && top->find("$objects") ? *top->find("$objects")->asArray() : platform::ValueArray{};
    };
    EXPECT_EQ(objectsOf("BackgroundItems-v18.btm").size(), 17u);
    const auto objects = objectsOf("BackgroundItems-v18-" + *uuid + ".btm");
    int records = 0;
    for (const auto& o : objects) {
        const auto* type = o.find("type");
        if (!type) continue;
        ASSERT_TRUE(type->asUid()) << "every value is referenced, typed";
        EXPECT_EQ(objects[*type->asUid()].asInteger(), 2);
        ++records;
    }
    EXPECT_EQ(records, 2);
    EXPECT_NE(std::find(objects.begin(), objects.end(), platform::Value("file:///Users/x/My%20Apps/A.app/")),
              objects.end());

    // Taking the account's UUID away leaves no per-account pick; a new one names a new file.
    ASSERT_TRUE(platform::simstate::setAccountUUID(std::nullopt));
    EXPECT_FALSE(platform::host::accountUUID());
    ASSERT_TRUE(platform::simstate::setAccountUUID("0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9"));
    EXPECT_EQ(platform::host::accountUUID(), "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
}

TEST_F(LoginService, TheFolderIsListedOnlyWithFullDiskAccessAndNeverThroughALink) {
    ASSERT_TRUE(login::writeDatabase());
    EXPECT_FALSE(login::listProtectedFolder(login::kDatabaseFolder));
    EXPECT_FALSE(login::readProtectedFile(login::kDatabaseFolder, "BackgroundItems-v18.btm", 1 << 20));
    ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::FullDiskAccess, id));
    platform::privacy::forgetCache();
    const auto names = login::listProtectedFolder(login::kDatabaseFolder);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 3u);
    EXPECT_TRUE(login::readProtectedFile(login::kDatabaseFolder, "BackgroundItems-v18.btm", 1 << 20));
    EXPECT_FALSE(login::readProtectedFile(login::kDatabaseFolder, "BackgroundItems-v18.btm", 16)) << "bounded";
    EXPECT_FALSE(login::readProtectedFile(login::kDatabaseFolder, "../db", 1 << 20));

    // A file or the folder swapped for a link reads as nothing.
    const std::string f = folder();
    ASSERT_EQ(::symlink((f + "/BackgroundItems-v18.btm").c_str(), (f + "/linked.btm").c_str()), 0);
    EXPECT_FALSE(login::readProtectedFile(login::kDatabaseFolder, "linked.btm", 1 << 20));
    ASSERT_TRUE(platform::fs::rename(f, f + "-real"));
    ASSERT_EQ(::symlink((f + "-real").c_str(), f.c_str()), 0);
    EXPECT_FALSE(login::listProtectedFolder(login::kDatabaseFolder));
}

TEST(PropertyListReferences, KeepTheirOwnKind) {
    const platform::Value archive(platform::ValueDict{
        {"$objects", platform::Value(platform::ValueArray{platform::Value("$null"), platform::Value::uid(0)})}});
    const auto back = platform::plist::decode(platform::plist::encodeBinary(archive));
    ASSERT_TRUE(back);
    const platform::Value& ref = (*back->find("$objects")->asArray())[1];
    EXPECT_EQ(ref.kind(), platform::Value::Kind::Uid);
    EXPECT_EQ(ref.asUid(), 0u);
    EXPECT_FALSE(ref.asInteger()) << "a reference is no number";
    EXPECT_NE(ref, platform::Value::numberInt(0));
    EXPECT_EQ(ref.describe(), "uid(0)");
}

} // namespace
