#pragma once
// The process-role gate of the account: open only in the running
// application, so command-line and self-test runs never post notices.
namespace orv::AccountGate {

inline bool isOpen = false;
// Only the running application's launch path calls this.
inline void openForTheRunningApp() { isOpen = true; }

} // namespace orv::AccountGate
