#include "platform/windowserver/ServerCore.hpp"

// The login session and the facts of the machine a process reads.
namespace platform::ws {

bool WindowServer::screenLocked() { return impl_->current()->knobs.screenLocked; }
bool WindowServer::onConsole() { return !impl_->current()->knobs.offConsole; }
Value WindowServer::sessionDictionary() {
    auto s = impl_->current();
    ValueDict d{{"kCGSSessionOnConsoleKey", Value(!s->knobs.offConsole)}};
    if (s->knobs.screenLocked) d["CGSSessionScreenIsLocked"] = Value(true);
    return Value(std::move(d));
}

int WindowServer::osMajor() { return impl_->current()->osMajor(); }
std::string WindowServer::osVersion() { return impl_->current()->osVersion; }
std::string WindowServer::appearance() { return impl_->current()->appearance; }
bool WindowServer::increaseContrast() { return impl_->current()->knobs.increaseContrast; }
bool WindowServer::reduceMotion() { return impl_->current()->knobs.reduceMotion; }
double WindowServer::bootTime() { return impl_->current()->bootTime; }
double WindowServer::loginTime() { return impl_->current()->loginTime; }

} // namespace platform::ws
