// The sign-in's one restore: the Account pane's call and the account-change
// notice's share one read, whichever comes first; a later call for the same
// sign-in gets the outcome it had; a sign-out or another account starts afresh
// and a late answer for a forgotten sign-in reaches nobody.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvelline/app/SettingsSyncWiring.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

using orv::RestoreOutcome;
using orv::SignInRestore;

namespace {

class SignInRestoreJoin : public ::testing::Test {
protected:
    // A restore that answers when the test says so.
    SignInRestore::Start start() {
        return [this](SignInRestore::Done done) {
            ++reads;
            pending.push_back(std::move(done));
        };
    }
    SignInRestore::Done record(std::string who) {
        return [this, who](RestoreOutcome o) { heard.push_back(who + ":" + std::to_string(o.values)); };
    }
    static void settle() { platform::Clock::advance(0.1); }

    orvtest::VirtualTime time_;
    SignInRestore joiner;
    int reads = 0;
    std::vector<SignInRestore::Done> pending;
    std::vector<std::string> heard;
};

const RestoreOutcome kRestored3{RestoreOutcome::Kind::restored, 3};

TEST_F(SignInRestoreJoin, ThePaneAndTheNoticeShareOneRead) {
    joiner.join("mark-a", start(), record("notice"));
    joiner.join("mark-a", start(), record("pane"));
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(pending.size(), 1u);
    pending[0](kRestored3); // from the vault's queue
    EXPECT_TRUE(heard.empty()) << "answers arrive on the main thread";
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"notice:3", "pane:3"}));

    // Asked again for the same sign-in: the outcome it had, no second read.
    joiner.join("mark-a", start(), record("late"));
    settle();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(heard.back(), "late:3");
}

TEST_F(SignInRestoreJoin, AnotherAccountOrASignOutRestoresAfresh) {
    joiner.join("mark-a", start(), record("a"));
    joiner.join("mark-b", start(), record("b")); // another account before the first answered
    EXPECT_EQ(reads, 2);
    pending[0](kRestored3);
    settle();
    EXPECT_TRUE(heard.empty()) << "the first account's answer reaches nobody";
    pending[1](RestoreOutcome{RestoreOutcome::Kind::restored, 5});
    settle();
    EXPECT_EQ(heard, std::vector<std::string>{"b:5"});

    joiner.forget(); // signed out
    joiner.join("mark-b", start(), record("again"));
    EXPECT_EQ(reads, 3) << "signing in again restores again";

    joiner.join(std::nullopt, start(), record("none"));
    joiner.join(std::nullopt, start(), record("none"));
    EXPECT_EQ(reads, 5) << "not signed in: nothing to join";
}

} // namespace
