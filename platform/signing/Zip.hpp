#pragma once
// Zip archives and tree copies as the simulated Mac's ditto makes them.
#include <cstdint>
#include <string>

namespace platform::signing {

// What one unpack may write. The bytes allowed are the archive's size times
// `maxRatio`, never less than `floorBytes` and never more than `maxBytes`;
// every entry counts as at least a 4 KiB block. The entries are counted,
// and the sizes they declare summed, before anything is written. An app
// bundle holds a few thousand entries at most.
struct UnzipBudget {
    uint64_t maxBytes = uint64_t(2) << 30;
    uint64_t maxEntries = 20000;
    uint64_t maxRatio = 40;
    uint64_t floorBytes = uint64_t(16) << 20;
};

// Zips `source` (a folder or file); with `keepParent` the entries start with
// the source's own name. Modes and symbolic links are kept.
bool zipTree(const std::string& source, const std::string& zip, bool keepParent, std::string* error);

// Unpacks into `folder` (made when missing); enters the folder while it
// runs, so only single-threaded tools call it. Refuses an entry with "..", an
// absolute path or a link leading out of the folder (judged with the links
// already unpacked followed); the error then names the entry. Stops, with
// "refused the archive: …", once the contents pass the budget.
bool unzipInto(const std::string& zip, const std::string& folder, std::string* error,
               const UnzipBudget& budget = {});

// Copies a tree keeping modes and links (never following one).
bool copyTree(const std::string& source, const std::string& destination, std::string* error);

} // namespace platform::signing
