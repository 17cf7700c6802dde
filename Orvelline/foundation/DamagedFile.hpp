#pragma once
// A stored file that could not be read is never quietly replaced: it is moved
// aside (name + ".damaged-" + timestamp) and the event log says so.
#include <string>

namespace orv::DamagedFile {

// Moves the file at `path` aside and records `eventId` with a sentence naming
// the file, `why` it could not be read, where it was kept and `whatFollows`
// ("the plan starts empty"). Returns the sentence.
std::string setAside(const std::string& path, const std::string& eventId, const std::string& why,
                     const std::string& whatFollows);

} // namespace orv::DamagedFile
