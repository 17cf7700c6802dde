#pragma once
// The outbox: every report stays on disk, one "<UUID>.json" file of the
// bytes as posted, from just before its post until the service accepts it.
// The folder holds people's words and addresses: it is a private folder
// (0700, never reached through a link), files are 0600, and it is bounded.
#include <optional>
#include <string>
#include <vector>

namespace orv::FeedbackOutbox {

// Reports older than this (by modification time) are deleted by a listing.
inline constexpr double maxAge = 604800; // seven days, in seconds
inline constexpr size_t kMaxReportBytes = size_t(1) << 20;
inline constexpr size_t kMaxReports = 50;
inline constexpr size_t kMaxFolderBytes = size_t(20) << 20;

// ~/Library/Application Support/FeedbackOutbox, beside the app's own folder.
std::string directory();
void setDirectory(std::string folder);

// The new file, or nothing when it was not written: the folder cannot be
// made or is refused, the report is over 1 MB, or the folder already holds
// 50 reports or would pass 20 MB. No waiting report is deleted to make room.
std::optional<std::string> save(const std::string& bytes);
// Deletes the file; nothing for none, errors ignored.
void remove(const std::optional<std::string>& file);
// The reports still waiting, in file-name order; those older than maxAge
// are deleted. Only regular files named "*.json" count: a link, a folder or
// anything else is neither listed nor deleted. No folder: empty, none made.
std::vector<std::string> pending(double now);

} // namespace orv::FeedbackOutbox
