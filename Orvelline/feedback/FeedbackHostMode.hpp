#pragma once
// The external host mode: this executable serves another program (the
// owner, its parent) as its feedback hub over JSON lines on standard input
// and output. It is a process role of its own: no status item, no launch
// step, no account gate or keychain, no file of the app's support folder,
// and it never reaches the running app. Main thread unless said otherwise.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace orv::FeedbackExternalHost {

// Input bounds: a longer line is dropped up to its line feed; a decoded
// picture over the limit counts as none.
inline constexpr size_t kMaxLineBytes = 16u << 20;
inline constexpr size_t kMaxPictureBytes = 12u << 20;
inline constexpr double kSnapshotWaitSeconds = 3;

// Enters the mode: accessory policy, the reopen hook, the parent as owner,
// log lines as {"log":…}, standard input read on a thread of its own. It
// never returns: the process exits 0 when the input (or the output) closes.
// Only with a terminal for input does it explain and give 2 at once.
int run();

// Where whole output lines go (with their line feed); false: the output is
// closed. Any thread: every line goes through one lock, in one write.
using Output = std::function<bool(const std::string& line)>;
void setOutput(Output output);
// What happens when the input or the output closes (exit 0 in the mode).
void setOnClosed(std::function<void()> closed);

// Bytes as read from the input; complete lines are handled in order, the
// rest kept (at most kMaxLineBytes). An empty read means the input closed.
void receive(const std::string& bytes);
// One line without its line feed: a JSON object is handled, anything else
// dropped without an answer.
void handleLine(const std::string& line);

// Asks the owner for a picture ("want":"snapshot" with a fresh id from 1);
// `done` gets the bytes, or none after 3 s or for a reply without a valid
// picture.
void requestSnapshot(std::function<void(std::optional<std::string> bytes)> done);
// A picture from the owner, then the composer on the idea card.
void compose();
// The system reopens the process: the open composer comes forward, else a
// compose; always false.
bool applicationShouldHandleReopen(bool hasVisibleWindows);

// Standard Base64, strictly: no white space, correct padding, nothing else.
std::optional<std::string> decodeBase64(const std::string& text);

namespace testing {
// Forgets the buffer, pending requests and request numbers; output and
// close hooks back to the process's own.
void reset();
} // namespace testing

} // namespace orv::FeedbackExternalHost
