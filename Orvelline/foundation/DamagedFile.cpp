#include "Orvelline/foundation/DamagedFile.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::DamagedFile {

std::string setAside(const std::string& path, const std::string& eventId, const std::string& why,
                     const std::string& whatFollows) {
    auto aside = platform::fs::moveAside(path);
    if (aside) pruneCopies(path, keptCopies, *aside);
    std::string sentence = platform::fs::baseName(path) + " could not be read (" + why + ")";
    sentence += aside ? "; it was kept as " + *aside + " and " + whatFollows
                      : "; it could not be moved aside and " + whatFollows;
    EventLog::record(eventId, sentence);
    return sentence;
}

void pruneCopies(const std::string& path, size_t keep, const std::string& justKept) {
    namespace fs = platform::fs;
    const std::string folder = fs::dirName(path);
    const std::string prefix = fs::baseName(path) + ".damaged-";
    // By when each was last written (a name freed by a removal is reused, so
    // names do not tell the order): the newest sorts last.
    std::vector<std::pair<std::pair<long long, long long>, std::string>> copies;
    for (const auto& name : fs::listNames(folder)) {
        if (name.rfind(prefix, 0) != 0) continue;
        struct stat st {};
        const std::string full = fs::join(folder, name);
        if (full == justKept) continue;
        if (::lstat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        copies.push_back({{(long long)st.st_mtim.tv_sec, (long long)st.st_mtim.tv_nsec}, full});
    }
    if (!justKept.empty() && keep > 0) --keep;
    if (copies.size() <= keep) return;
    std::sort(copies.begin(), copies.end());
    for (size_t i = 0; i + keep < copies.size(); ++i) fs::removeFile(copies[i].second);
}

} // namespace orv::DamagedFile
