#pragma once
// How many people look at this Mac right now through the remote-desktop
// app Ombrel, which keeps a small presence file fresh while viewers are
// connected. A stale, future-dated or malformed file reads as no viewer.
// Read afresh on every call; main thread.
#include <functional>
#include <optional>
#include <string>

namespace orv::OmbrelPresence {

using Check = std::function<void(bool ok, const std::string& description)>;

inline constexpr const char* pathVariable = "OMBREL_PRESENCE_FILE";
// Files larger than this are another app's mistake, never read whole.
inline constexpr size_t maxFileBytes = size_t(64) << 10;

// $OMBREL_PRESENCE_FILE, else the file in the home folder.
std::string path();
// The count in the file's bytes at `now` (seconds since 1970): "viewers",
// when "updated_unix" lies from 5 s ahead of now to 10 s before it; else 0.
int viewers(const std::optional<std::string>& bytes, double now);
// The file at path() read now.
int viewers();

void selfTest(const Check& check);

} // namespace orv::OmbrelPresence
