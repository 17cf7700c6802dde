// The team a running program's signature names, read without hashing the
// bundle's files again (the launch read it on the main thread).
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/signing/Signature.hpp"

namespace {

namespace sfs = platform::fs;
namespace signing = platform::signing;

std::string signedTeamBundle(const std::string& name) {
    const std::string path = sfs::home() + "/Applications/" + name + ".app";
    EXPECT_TRUE(sfs::writeAtomic(path + "/Contents/MacOS/tool", "#!/bin/sh\nexit 0\n", 0755));
    EXPECT_TRUE(sfs::writeAtomic(path + "/Contents/Resources/big.bin", std::string(1 << 16, 'x'), 0644));
    return path;
}

struct SignedTeamCase {
    const char* name;
    std::function<void(const std::string& bundle)> arrange;
    std::optional<std::string> signedTeam;
    std::optional<std::string> verifiedTeam;
};

TEST(SignedTeam, NamesTheSignaturesTeamWithoutHashingTheFilesAgain) {
    const auto sign = [](signing::SignOptions o) {
        return [o](const std::string& b) {
            std::string error;
            ASSERT_TRUE(signing::sign(b, o, &error)) << error;
        };
    };
    const auto then = [](auto first, auto second) {
        return [first, second](const std::string& b) {
            first(b);
            second(b);
        };
    };
    const std::string team = signing::kMakersTeam;
    const SignedTeamCase cases[] = {
        {"AuthoritySigned", sign({}), team, team},
        // The running copy's pages were checked as they loaded; a file
        // changed since tells a full verification only.
        {"AFileChangedSince", then(sign({}), [](const std::string& b) {
             ASSERT_TRUE(sfs::writeAtomic(b + "/Contents/Resources/big.bin", "changed", 0644));
         }), team, ""},
        {"TheTeamRewrittenInTheSignature", then(sign({}), [](const std::string& b) {
             const std::string file = b + "/Contents/_CodeSignature/fake.json";
             auto j = nlohmann::json::parse(sfs::readFile(file).value_or("{}"));
             j["team"] = "ZZZZZZZZZZ";
             ASSERT_TRUE(sfs::writeAtomic(file, j.dump(), 0644));
         }), "", ""},
        {"AdHoc", sign({.team = "", .notarize = false, .identifier = std::nullopt, .adHoc = true}), "", ""},
        {"NotSigned", [](const std::string&) {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bundle = signedTeamBundle(c.name);
        c.arrange(bundle);
        EXPECT_EQ(signing::signedTeam(bundle), c.signedTeam);
        EXPECT_EQ(signing::teamIdentifier(bundle), c.verifiedTeam);
    }
}

} // namespace
