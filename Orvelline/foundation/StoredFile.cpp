#include "Orvelline/foundation/StoredFile.hpp"

#include "Orvelline/foundation/DamagedFile.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::StoredFile {

Loaded load(const std::string& path, const Accept& accept, const Options& options) {
    namespace fs = platform::fs;
    const fs::OwnRead read = fs::readOwnFile(path, options.maxBytes);
    Loaded out;
    if (read.status == fs::OwnRead::Status::Missing) return out;
    std::string why = read.error;
    if (read.ok() && accept(read.bytes, why)) {
        out.status = Loaded::Status::Ok;
        return out;
    }
    out.status = Loaded::Status::Damaged;
    if (why.empty()) why = "it could not be decoded";
    if (options.setAsideDamaged)
        out.problem = DamagedFile::setAside(path, options.damagedEventId, why, options.whatFollows);
    else
        out.problem = fs::baseName(path) + " could not be read (" + why + "); it is left as it is";
    return out;
}

bool save(const std::string& path, std::string_view bytes, size_t maxBytes) {
    return bytes.size() <= maxBytes && platform::fs::writeOwnFile(path, bytes).ok;
}

} // namespace orv::StoredFile
