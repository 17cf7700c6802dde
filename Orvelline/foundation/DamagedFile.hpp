#pragma once
// A stored file that could not be read is never quietly replaced: it is moved
// aside (name + ".damaged-" + timestamp) and the event log says so. Only the
// newest few copies of one file are kept, so a file damaged over and over
// cannot fill the disk.
#include <cstddef>
#include <string>

namespace orv::DamagedFile {

inline constexpr size_t keptCopies = 3;

// Moves the file at `path` aside and records `eventId` with a sentence naming
// the file, `why` it could not be read, where it was kept and `whatFollows`
// ("the plan starts empty"). Returns the sentence.
std::string setAside(const std::string& path, const std::string& eventId, const std::string& why,
                     const std::string& whatFollows);
// Removes all but the `keep` newest copies kept aside for the file at `path`,
// `justKept` (a copy just made) among them whatever its time says; a folder
// of that name is the person's and stays.
void pruneCopies(const std::string& path, size_t keep = keptCopies, const std::string& justKept = {});
} // namespace orv::DamagedFile
