#pragma once
// The process-role gate of the account: open only in the running
// application, so command-line and self-test runs never post notices, read
// the keychain or write live files. The account facade's other operations
// are in Orvelline/account/AccountGate.hpp.
namespace orv::AccountGate {

inline bool isOpen = false;
// Opens the account kit's own gate too; app fills it (foundation cannot
// call up).
inline void (*openKitGate)() = nullptr;
// Only the running application's launch path calls this.
inline void openForTheRunningApp() {
    isOpen = true;
    if (openKitGate) openKitGate();
}

} // namespace orv::AccountGate
