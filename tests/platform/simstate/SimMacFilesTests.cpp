// The simulated Mac's own files read through one reader with one set of
// limits: deep or huge files are moved aside before they cost memory or
// stack, what is written is what the reader accepts, and a refused folder
// is never written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/usernotify/UserNotifications.hpp"
#include "platform/wifi/WiFi.hpp"

namespace fs = platform::fs;
namespace simstate = platform::simstate;
namespace jsonio = platform::jsonio;
namespace un = platform::usernotify;

namespace {

std::string nested(int depth, const std::string& inner = "1") {
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

std::vector<std::string> keptAside(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& n : fs::listNames(fs::simmacRoot()))
        if (n.rfind(name + ".damaged-", 0) == 0) out.push_back(n);
    return out;
}

int64_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// Points $ORV_SIMMAC elsewhere for one test and back after it.
class SimMacFolder {
public:
    explicit SimMacFolder(const std::string& root) : before_(fs::simmacRoot()) { ::setenv("ORV_SIMMAC", root.c_str(), 1); }
    ~SimMacFolder() { ::setenv("ORV_SIMMAC", before_.c_str(), 1); }

private:
    std::string before_;
};

} // namespace

TEST(JsonReader, RefusesDepthAndSizeBeforeParsing) {
    struct Case {
        const char* label;
        std::string text;
        const char* error; // empty: read
    } cases[] = {
        {"ordinary", R"({"a": [1, {"b": "[[[["}]})", ""},
        {"at the cap", nested(jsonio::kMaxJsonDepth), ""},
        {"one past the cap", nested(jsonio::kMaxJsonDepth + 1), "nested deeper than 64 levels"},
        {"hostile", nested(200000), "nested deeper than 64 levels"},
        {"brackets inside text do not count", "[\"" + std::string(500, '[') + "\"]", ""},
        {"too large", "[" + std::string(jsonio::kMaxJsonBytes, ' ') + "]", "larger than 8 MB"},
        {"not JSON", "{\"a\": ", "not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto r = jsonio::parseJson(c.text);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(bool(r), std::string(c.error).empty());
    }
}

// A value the file's own reader would refuse is never stored: the change
// fails with the reason and the file stays as it was.
TEST(StateFileStore, AValueTheReaderRefusesIsNotWritten) {
    simstate::StateFile<int> file(
        "small.txt",
        [](const std::string& t) -> simstate::Parsed<int> {
            const int v = std::atoi(t.c_str());
            if (v > 100) return {std::nullopt, "over 100"};
            return {v, {}};
        },
        [](const int& v) { return std::to_string(v); }, [] { return 1; });
    ASSERT_TRUE(file.mutate([](int& v) { return v = 50, true; }));
    EXPECT_FALSE(file.mutate([](int& v) { return v = 500, true; }));
    EXPECT_NE(file.lastProblem().find("the reader would refuse it (over 100)"), std::string::npos) << file.lastProblem();
    EXPECT_EQ(fs::readFile(file.path()), "50");
    file.forget();
    EXPECT_EQ(*file.read(), 50);
    fs::removeFile(file.path());
}

// machine.json: deep or huge nesting is moved aside instead of being
// rewritten many times larger; other facts are kept and written compactly.
TEST(MachineFile, DeepFilesAreKeptAsideAndWritesStaySmall) {
    const std::string path = fs::join(fs::simmacRoot(), "machine.json");
    ASSERT_TRUE(fs::writeAtomic(path, "{\"model\": \"Mac15,3\", \"x\": " + nested(20000) + "}"));
    const std::string uuid = simstate::platformUUID();
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(keptAside("machine.json").size(), 1u);
    EXPECT_LT(sizeOf(path), 200);
    EXPECT_NE(simstate::machineFileProblem().find("nested deeper than 64 levels"), std::string::npos)
        << simstate::machineFileProblem();

    // Within the cap: kept, and written back no larger than it was read.
    std::string facts = "{\"model\": \"Mac15,3\", \"extra\": [";
    for (int i = 0; i < 400; ++i) facts += (i ? "," : "") + nested(60);
    facts += "]}";
    ASSERT_TRUE(fs::writeAtomic(path, facts));
    EXPECT_EQ(simstate::platformUUID().size(), 36u);
    EXPECT_EQ(simstate::modelIdentifier(), "Mac15,3");
    EXPECT_LE(sizeOf(path), int64_t(facts.size()) + 100);
    EXPECT_EQ(keptAside("machine.json").size(), 1u);
}

// The machine facilities' files go through the same reader: a deep one is
// kept aside with the reader's sentence, and a change that would make one
// larger than the reader takes is refused, the file as it was.
TEST(MachineFacilityFiles, DeepFilesAreKeptAsideAndOversizedChangesRefused) {
    namespace md = platform::model;
    struct Case {
        const char* name;
        std::function<void()> read;
        std::function<std::string()> problem;
    } cases[] = {
        {"power.json", [] { (void)platform::power::sources(); }, platform::power::lastProblem},
        {"network.json", [] { (void)platform::wifi::machineInterface(); }, platform::wifi::lastProblem},
        {"model.json", [] { (void)md::script(); }, md::lastProblem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = fs::simmacRoot();
        ASSERT_TRUE(fs::writeAtomic(fs::join(root, c.name), "{\"x\": " + nested(200000) + "}"));
        simstate::bumpGeneration(root, c.name); // as another process's write
        c.read();
        EXPECT_EQ(keptAside(c.name).size(), 1u);
        EXPECT_NE(c.problem().find("nested deeper than 64 levels"), std::string::npos) << c.problem();
    }
    ASSERT_TRUE(md::setAnswer("Dropbox", std::string("sync")));
    const auto before = fs::readFile(fs::join(fs::simmacRoot(), "model.json"));
    EXPECT_FALSE(md::setAnswer("Huge", std::string(jsonio::kMaxJsonBytes, 'a')));
    EXPECT_NE(md::lastProblem().find("larger than 8 MB"), std::string::npos) << md::lastProblem();
    EXPECT_EQ(fs::readFile(fs::join(fs::simmacRoot(), "model.json")), before);
    ASSERT_EQ(md::script().table.size(), 1u);
    EXPECT_TRUE(keptAside("model.json").size() == 1u);
}

// A capacity no battery reports is refused, not cut to an int.
TEST(MachineFacilityFiles, PowerCapacitiesOutOfRangeAreRefused) {
    const std::string path = fs::join(fs::simmacRoot(), "power.json");
    const char* capacities[] = {"9223372036854775807", "18446744073709551615", "-1", "4294967372"};
    for (const char* cap : capacities) {
        SCOPED_TRACE(cap);
        ASSERT_TRUE(fs::writeAtomic(path, std::string(R"({"sources":[{"Current Capacity":)") + cap +
                                              R"(,"Power Source State":"AC Power"}],"providing":"AC Power"})"));
        simstate::bumpGeneration(fs::simmacRoot(), "power.json");
        const auto s = platform::power::sources();
        ASSERT_TRUE(s);
        ASSERT_EQ(s->list.size(), 1u);
        EXPECT_EQ(s->list[0].currentCapacity, 76); // the defaults
        EXPECT_NE(platform::power::lastProblem().find("capacities are whole numbers"), std::string::npos);
        for (const auto& n : keptAside("power.json")) fs::removeFile(fs::join(fs::simmacRoot(), n));
    }
}

TEST(MachineFile, TheModelIdentifierAndItsUnreadableForms) {
    const std::string path = fs::join(fs::simmacRoot(), "machine.json");
    const char* uuid = R"("platformUUID": "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9")";
    struct Case {
        std::string text;
        std::optional<std::string> model;
    } cases[] = {
        {std::string("{") + uuid + "}", simstate::kDefaultModelIdentifier},
        {std::string("{") + uuid + R"(, "model": "Mac15,3"})", "Mac15,3"},
        {std::string("{") + uuid + R"(, "model": 7})", std::nullopt},
        {std::string("{") + uuid + R"(, "model": ""})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(fs::writeAtomic(path, c.text));
        EXPECT_EQ(simstate::modelIdentifier(), c.model);
        EXPECT_EQ(simstate::platformUUID(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    }
    EXPECT_TRUE(keptAside("machine.json").empty());
}

// usernotify.json: capped, never through a link, a damaged one moved aside.
TEST(NoticesFile, HostileFilesAreKeptAsideNotFollowedOrReadForEver) {
    const std::string path = fs::join(fs::simmacRoot(), "usernotify.json");
    const std::string secret = fs::join(fs::home(), "secret.json");
    ASSERT_TRUE(fs::writeAtomic(secret, R"({"delivered": [{"title": "theirs"}]})"));
    struct Case {
        const char* label;
        std::function<void()> plant;
    } cases[] = {
        {"deep", [&] { ASSERT_TRUE(fs::writeAtomic(path, "{\"x\": " + nested(20000) + "}")); }},
        {"a link to a file", [&] { ASSERT_EQ(::symlink(secret.c_str(), path.c_str()), 0); }},
        {"a link to an endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"a status that is not one", [&] { ASSERT_TRUE(fs::writeAtomic(path, R"({"status": {"a": "maybe"}})")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::removeFile(path);
        c.plant();
        un::forgetCache(); // as a process that starts after the edit
        EXPECT_TRUE(un::delivered().empty());
        EXPECT_EQ(keptAside("usernotify.json").size(), 1u);
        EXPECT_NE(un::lastProblem().find("usernotify.json"), std::string::npos);
        EXPECT_TRUE(fs::isRegularFile(path));
        for (const auto& n : keptAside("usernotify.json")) fs::removeFile(fs::join(fs::simmacRoot(), n));
    }
    EXPECT_EQ(fs::readFile(secret), R"({"delivered": [{"title": "theirs"}]})");
}

// Every add rewrites the whole file, so the list is brought to one short of
// its bound as another process left it, and the last adds cross the bound.
TEST(NoticesFile, AddsAreKeptAndTheListStaysBounded) {
    std::string seeded = R"({"delivered": [)";
    for (int i = 0; i < 999; ++i)
        seeded += std::string(i ? ", " : "") + R"({"bundle": "app.zentrova.n", "identifier": "id)" + std::to_string(i) +
                  R"(", "title": "title", "body": "body", "sound": false, "deliveredAt": 0})";
    seeded += "]}";
    ASSERT_TRUE(fs::writeAtomic(fs::join(fs::simmacRoot(), "usernotify.json"), seeded));
    un::forgetCache();
    ASSERT_EQ(un::delivered().size(), 999u);
    ASSERT_TRUE(un::setStatus("app.zentrova.n", un::AuthorizationStatus::authorized));
    const un::Center center("app.zentrova.n");
    for (int i = 999; i < 1005; ++i) {
        center.add("id" + std::to_string(i), "title", "body", false, nullptr);
        ASSERT_EQ(un::delivered().back().identifier, "id" + std::to_string(i));
    }
    un::forgetCache(); // as the next process reads it
    const auto list = un::delivered();
    ASSERT_EQ(list.size(), 1000u);
    for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i].identifier, "id" + std::to_string(i + 5)) << i;
    EXPECT_TRUE(keptAside("usernotify.json").empty());
}

// A refused folder (here a link) is never written, and the changes that
// could not be kept say so.
TEST(RefusedSimMacFolder, NothingIsWrittenThereAndChangesSaySo) {
    const std::string real = fs::join(fs::home(), "real-simmac");
    ASSERT_TRUE(fs::makeDirs(real));
    const std::string link = fs::join(fs::home(), "linked-simmac");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    {
        SimMacFolder folder(link);
        EXPECT_EQ(simstate::platformUUID().size(), 36u);
        EXPECT_EQ(simstate::platformUUID(), simstate::platformUUID()) << "one identity for the run";
        (void)simstate::modelIdentifier();
        EXPECT_FALSE(un::setScriptedAnswer(un::AuthorizationStatus::denied));
        EXPECT_FALSE(un::setStatus("app.zentrova.n", un::AuthorizationStatus::authorized));
        (void)un::delivered();
        un::Center("app.zentrova.n").add("a", "b", "c", false, nullptr);
        EXPECT_FALSE(platform::privacy::grant(platform::privacy::Service::Camera, "app.zentrova.n"));
    }
    EXPECT_TRUE(fs::listNames(real).empty());
}
