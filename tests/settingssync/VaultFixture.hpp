#pragma once
// A vault over a scratch support folder, with a token the test sets and a
// reader and transport that never answer with a record.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Orvelline/settingssync/SettingsVault.hpp"
#include "Orvelline/settingssync/SettingsVaultTesting.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

namespace vaulttest {

using orv::SettingsBlob;
using orv::SettingsScope;
using orv::SettingsVault;
using orv::SettingsVaultConfig;
using orv::SettingsVaultTestAccess;
using platform::Value;
using platform::ValueDict;

// The token provider runs on the vault queue; the test sets it from the main thread.
class TokenBox {
public:
    void set(std::optional<std::string> t) {
        std::lock_guard lk(mu_);
        token_ = std::move(t);
    }
    std::optional<std::string> get() {
        std::lock_guard lk(mu_);
        return token_;
    }

private:
    std::mutex mu_;
    std::optional<std::string> token_;
};

class VaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvtest::scratchRoot() + "/support";
        ASSERT_TRUE(platform::fs::makeDirs(dir));
    }
    void TearDown() override {
        vault_.reset();
        platform::Defaults::standard().forgetRegisteredForTests();
    }
    SettingsVaultConfig config() {
        auto c = SettingsVaultConfig::orvelline();
        c.supportDir = dir;
        return c;
    }
    SettingsVault& vault(std::optional<SettingsVaultConfig> c = std::nullopt) {
        if (!vault_ || c) {
            auto box = tokens;
            vault_ = SettingsVault::create(
                c ? *c : config(), [box] { return box->get(); },
                [](const ValueDict&, const std::string&, SettingsVault::PutDone done) { done(std::nullopt, std::nullopt); },
                [](const std::string&, std::optional<int>, SettingsVault::GetDone done) { done(std::nullopt, std::nullopt); });
        }
        return *vault_;
    }
    std::shared_ptr<SettingsVault>& shared() { return vault_; }
    platform::Defaults& defaults() { return platform::Defaults::standard(); }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(platform::fs::writeAtomic(file(name), text).ok) << name;
    }
    std::optional<std::string> read(const std::string& name) const { return platform::fs::readFile(file(name)); }
    static Value json(const std::string& text) {
        auto v = Value::fromJsonText(text);
        EXPECT_TRUE(v) << text;
        return v.value_or(Value());
    }
    static SettingsBlob blob(const std::string& text) {
        const Value v = json(text);
        return v.asDictionary() ? *v.asDictionary() : SettingsBlob{};
    }
    std::vector<std::string> traceLines() const {
        std::vector<std::string> lines;
        const auto text = read(SettingsVault::traceFile);
        if (!text) return lines;
        size_t at = 0;
        while (at < text->size()) {
            const size_t nl = text->find('\n', at);
            lines.push_back(text->substr(at, nl - at).substr(21)); // past "2026-…Z "
            at = nl == std::string::npos ? text->size() : nl + 1;
        }
        return lines;
    }

    std::string dir;
    std::shared_ptr<TokenBox> tokens = std::make_shared<TokenBox>();

private:
    std::shared_ptr<SettingsVault> vault_;
};

} // namespace vaulttest
