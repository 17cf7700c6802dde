// The chosen persona, the stamp and the way back with their files, and the
// questions a stamp answers.
#include <gtest/gtest.h>

#include <cmath>

#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;
namespace fs = platform::fs;
using Personas::Before;
using Personas::Stamp;

namespace {

const std::string setup = "c56b841824fb0660";

Stamp glance(int version = Persona::version, bool laptop = false, std::optional<bool> handEdited = std::nullopt) {
    return {"glance", "At a glance", version, laptop, {"com.zentrova.orvelline#orvellinelogo", "com.a"},
            1.8e9,    handEdited};
}

class PersonaFiles : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        fs::makeDirs(SUPPORT_DIR);
    }
    void TearDown() override {
        AccountGate::isOpen = false;
        Personas::services() = {};
        platform::Defaults::standard().remove(Personas::choiceKey);
        for (const auto& p : {Personas::stampPath(setup), Personas::backupPath(setup)}) fs::removeFile(*p);
        for (const auto& name : fs::listNames(SUPPORT_DIR))
            if (name.rfind("persona-", 0) == 0) fs::removeFile(SUPPORT_DIR + "/" + name);
    }
};

} // namespace

TEST_F(PersonaFiles, TheChoiceFallsBackToKeepMyOwnOrder) {
    struct Row {
        std::optional<std::string> stored;
        const char* id;
        bool active;
    } rows[] = {
        {std::nullopt, "own", false}, {"glance", "glance", true}, {"essentials", "essentials", true},
        {"own", "own", false},        {"Glance", "own", false},   {"retired", "own", false},
    };
    for (const auto& r : rows) {
        auto& d = platform::Defaults::standard();
        if (r.stored)
            d.set(Personas::choiceKey, platform::Value(*r.stored));
        else
            d.remove(Personas::choiceKey);
        EXPECT_EQ(Personas::chosen().id, r.id) << r.stored.value_or("(absent)");
        EXPECT_EQ(Personas::isActive(), r.active) << r.stored.value_or("(absent)");
    }
}

TEST_F(PersonaFiles, OnlyAGeneratedIdNamesAFile) {
    EXPECT_EQ(Personas::stampPath(setup), SUPPORT_DIR + "/persona-" + setup + ".json");
    EXPECT_EQ(Personas::backupPath(setup), SUPPORT_DIR + "/persona-before-" + setup + ".json");
    AccountGate::isOpen = true;
    for (const char* id : {"", "../icon-plan", "C56B841824FB0660", "c56b841824fb066/", "x"}) {
        EXPECT_FALSE(Personas::stampPath(id)) << id;
        EXPECT_FALSE(Personas::backupPath(id)) << id;
        EXPECT_FALSE(Personas::save(glance(), id)) << id;
        EXPECT_FALSE(Personas::write(Before{}, id)) << id;
        EXPECT_FALSE(Personas::stamp(id)) << id;
    }
    for (const auto& name : fs::listNames(SUPPORT_DIR)) EXPECT_NE(name.rfind("persona", 0), 0u) << name;
    EXPECT_FALSE(fs::exists(SUPPORT_DIR + "/persona-../icon-plan.json"));
}

TEST_F(PersonaFiles, AStampReadsBackAsWrittenInCompactSortedForm) {
    int backups = 0;
    Personas::services().scheduleSettingsBackup = [&] { ++backups; };
    EXPECT_FALSE(Personas::save(glance(), setup)) << "the gate is shut outside the running app";
    EXPECT_FALSE(fs::exists(*Personas::stampPath(setup)));
    EXPECT_EQ(backups, 0);

    AccountGate::isOpen = true;
    for (const auto& s : {glance(), glance(1, true, false), glance(0, false, true)}) {
        ASSERT_TRUE(Personas::save(s, setup));
        EXPECT_EQ(Personas::stamp(setup), s);
    }
    EXPECT_EQ(backups, 3);
    EXPECT_EQ(*fs::readFile(*Personas::stampPath(setup)),
              "{\"appliedAt\":1800000000.0,\"handEdited\":true,\"laptop\":false,\"mainOrder\":"
              "[\"com.zentrova.orvelline#orvellinelogo\",\"com.a\"],\"persona\":\"glance\","
              "\"personaName\":\"At a glance\",\"version\":0}");
    Stamp never = glance();
    never.appliedAt = std::nan("");
    EXPECT_FALSE(Personas::save(never, setup)) << "a time JSON cannot hold is not written";
    EXPECT_EQ(Personas::stamp(setup), glance(0, false, true));
}

TEST_F(PersonaFiles, AStampThatDoesNotDecodeReadsAsAbsent) {
    const char* texts[] = {
        "",
        "[]",
        "{\"persona\":\"glance\"}",
        "{\"appliedAt\":1,\"laptop\":false,\"mainOrder\":[],\"persona\":\"glance\",\"personaName\":\"x\",\"version\":"
        "\"1\"}",
        "{\"appliedAt\":1,\"laptop\":false,\"mainOrder\":[1],\"persona\":\"glance\",\"personaName\":\"x\",\"version\":"
        "1}",
        "{\"appliedAt\":1,\"handEdited\":\"yes\",\"laptop\":false,\"mainOrder\":[],\"persona\":\"glance\","
        "\"personaName\":\"x\",\"version\":1}",
    };
    for (const char* text : texts) EXPECT_FALSE(Personas::decodeStamp(text)) << text;
    const auto ok = Personas::decodeStamp(
        "{\"appliedAt\":1,\"handEdited\":null,\"laptop\":true,\"mainOrder\":[],\"persona\":\"glance\","
        "\"personaName\":\"x\",\"version\":1,\"extra\":0}");
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->handEdited);

    // Outside the running app a damaged file is read as absent and left alone;
    // the running app keeps it aside before writing.
    const std::string path = *Personas::stampPath(setup);
    ASSERT_TRUE(fs::writeOwnFile(path, "{not json").ok);
    EXPECT_FALSE(Personas::stamp(setup));
    EXPECT_EQ(fs::readFile(path), "{not json");
    AccountGate::isOpen = true;
    ASSERT_TRUE(Personas::save(glance(), setup));
    EXPECT_EQ(Personas::stamp(setup), glance());
    bool keptAside = false;
    for (const auto& name : fs::listNames(SUPPORT_DIR))
        keptAside = keptAside || (name != fs::baseName(path) && name.rfind(fs::baseName(path), 0) == 0);
    EXPECT_TRUE(keptAside);
}

// A file nested far deeper than any the app writes is refused before it is
// parsed (copying such a tree exhausted the stack); the running app keeps it
// aside so it is never read again as it is.
TEST_F(PersonaFiles, DeeplyNestedFilesAreRefusedAndKeptAside) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string stamp = "{\"appliedAt\":1,\"laptop\":false,\"mainOrder\":" + deep +
                              ",\"persona\":\"glance\",\"personaName\":\"x\",\"version\":1}";
    const std::string before = "{\"plan\":{\"show\":" + deep + "},\"savedAt\":1}";
    ASSERT_TRUE(fs::writeOwnFile(*Personas::stampPath(setup), stamp).ok);
    ASSERT_TRUE(fs::writeOwnFile(*Personas::backupPath(setup), before).ok);
    EXPECT_FALSE(Personas::stamp(setup));
    EXPECT_FALSE(Personas::before(setup));
    EXPECT_EQ(fs::readFile(*Personas::stampPath(setup)), stamp) << "a command-line run leaves it";
    AccountGate::isOpen = true;
    EXPECT_FALSE(Personas::stamp(setup));
    EXPECT_FALSE(Personas::before(setup));
    EXPECT_FALSE(fs::exists(*Personas::stampPath(setup)));
    EXPECT_FALSE(fs::exists(*Personas::backupPath(setup)));
    int kept = 0;
    for (const auto& name : fs::listNames(SUPPORT_DIR)) kept += name.find(".damaged-") != std::string::npos;
    EXPECT_EQ(kept, 2);
}

TEST_F(PersonaFiles, TheWayBackKeepsThePlanAndTheOrder) {
    IconPlan plan;
    plan.show = {"com.a-A"};
    plan.hide = {"com.b-B"};
    const Before rows[] = {
        {plan, std::vector<std::string>{"com.zentrova.orvelline#orvellinelogo", "com.a"}, 1.7e9, std::nullopt},
        {plan, std::nullopt, 2, true},
        {IconPlan{}, std::vector<std::string>{}, 0, false},
    };
    EXPECT_FALSE(Personas::write(rows[0], setup));
    AccountGate::isOpen = true;
    for (const auto& b : rows) {
        ASSERT_TRUE(Personas::write(b, setup));
        EXPECT_EQ(Personas::before(setup), b);
    }
    const std::string text = *fs::readFile(*Personas::backupPath(setup));
    EXPECT_LT(text.find("\"orderPending\""), text.find("\"plan\""));
    EXPECT_LT(text.find("\"plan\""), text.find("\"savedAt\""));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_FALSE(Personas::decodeBefore("{\"savedAt\":1}"));
    EXPECT_FALSE(Personas::decodeBefore("{\"plan\":{},\"savedAt\":1}"));
}

TEST(PersonaStamps, WhetherASetupNeedsArranging) {
    const Persona& g = Persona::atAGlance();
    const Persona& e = Persona::essentials();
    const Persona& own = Persona::ownOrder();
    const int now = Persona::version;
    struct Row {
        const char* what;
        std::optional<Stamp> stamp;
        const Persona* persona;
        bool laptop, needs, waiting;
    } rows[] = {
        {"never arranged", std::nullopt, &g, false, true, false},
        {"keep my own order never arranges", std::nullopt, &own, false, false, false},
        {"same persona, version and screen", glance(), &g, false, false, false},
        {"same stamp seen on the laptop alone", glance(), &g, true, true, false},
        {"older version, untouched", glance(now - 1), &g, false, true, false},
        {"older version, dragged by hand", glance(now - 1, false, true), &g, false, false, true},
        {"newer version, dragged by hand", glance(now + 1, false, true), &g, false, false, true},
        {"hand edited under another persona", glance(now, false, true), &e, false, true, false},
        {"hand edited, current version", glance(now, false, true), &g, false, false, false},
        {"keep my own order over a stamp", glance(now - 1, false, true), &own, false, false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Personas::needsArranging(r.stamp, *r.persona, r.laptop), r.needs) << r.what;
        EXPECT_EQ(Personas::updateWaiting(r.stamp, *r.persona), r.waiting) << r.what;
    }
}

TEST(PersonaStamps, RowOneIsThePersonsUnlessAnUntouchedPersonaBuiltIt) {
    struct Row {
        std::optional<Stamp> stamp;
        bool arranges, theirs;
    } rows[] = {
        {std::nullopt, true, true},
        {std::nullopt, false, true},
        {glance(), false, true},
        {glance(1, false, true), true, true},
        {glance(1, false, false), true, false},
        {glance(), true, false},
    };
    for (const auto& r : rows) EXPECT_EQ(Personas::rowOneIsTheirs(r.stamp, r.arranges), r.theirs);
}
