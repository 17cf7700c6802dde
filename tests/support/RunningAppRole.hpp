#pragma once
// The process plays the running application for one scope (only it writes
// the live records); the gate closes again at the end of the scope.
#include "Orvelline/foundation/AccountGate.hpp"

namespace orvtest {

class RunningAppRole {
public:
    RunningAppRole() : was_(orv::AccountGate::isOpen) { orv::AccountGate::openForTheRunningApp(); }
    ~RunningAppRole() { orv::AccountGate::isOpen = was_; }
    RunningAppRole(const RunningAppRole&) = delete;
    RunningAppRole& operator=(const RunningAppRole&) = delete;

private:
    bool was_;
};

} // namespace orvtest
