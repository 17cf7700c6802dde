#include "Orvelline/foundation/DamagedFile.hpp"

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::DamagedFile {

std::string setAside(const std::string& path, const std::string& eventId, const std::string& why,
                     const std::string& whatFollows) {
    auto aside = platform::fs::moveAside(path);
    std::string sentence = platform::fs::baseName(path) + " could not be read (" + why + ")";
    sentence += aside ? "; it was kept as " + *aside + " and " + whatFollows
                      : "; it could not be moved aside and " + whatFollows;
    EventLog::record(eventId, sentence);
    return sentence;
}

} // namespace orv::DamagedFile
