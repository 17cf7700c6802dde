#pragma once
// Dating a file by hand (self tests date scratch files).
#include <string>

namespace platform::fs {

// Sets the modification time (seconds since 1970), not through a link;
// false when it could not.
bool setModificationTime(const std::string& path, double seconds);

} // namespace platform::fs
