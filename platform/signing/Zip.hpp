#pragma once
// Zip archives and tree copies as the simulated Mac's ditto makes them.
#include <string>

namespace platform::signing {

// Zips `source` (a folder or file); with `keepParent` the entries start with
// the source's own name. Modes and symbolic links are kept.
bool zipTree(const std::string& source, const std::string& zip, bool keepParent, std::string* error);

// Unpacks into `folder` (made when missing); enters the folder while it
// runs, so only single-threaded tools call it. Refuses an entry with "..", an
// absolute path or a link leading out of the folder; the error then names
// the entry.
bool unzipInto(const std::string& zip, const std::string& folder, std::string* error);

// Copies a tree keeping modes and links (never following one).
bool copyTree(const std::string& source, const std::string& destination, std::string* error);

} // namespace platform::signing
