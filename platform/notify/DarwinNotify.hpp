#pragma once
// Darwin notify names between the processes of one user: a name with no
// payload, posted by the system (or anyone) and heard by every process that
// registered for it. On the simulated Mac a post travels over the
// distributed centre's folder as the wire notice darwinWire whose object is
// the name; handlers run on the main queue.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::darwinnotify {

inline constexpr const char* darwinWire = "com.zentrova.simmac.darwin-notify";

// Registers `handler` for `name`, run on the main queue at every post;
// answers the registration's token, or nothing when the registration fails
// (the distributed centre cannot be opened, or tests made it fail).
std::optional<int32_t> registerDispatch(const std::string& name, std::function<void()> handler);
// Ends a registration; an unknown token is ignored.
void cancel(int32_t token);
// Posts `name` to every process of the user; false when it could not be sent.
bool post(const std::string& name);

// Tests: every later registration fails while on.
void setRegistrationFailsForTests(bool fails);
// Registrations live now (tests).
size_t registrationCount();

} // namespace platform::darwinnotify
