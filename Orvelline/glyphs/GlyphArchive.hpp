#pragma once
// One photograph per item identity on disk: a folder of PNG files and one
// JSON index, so boards show real icons right after a launch. Only the
// running app writes the live folder (`claimLiveFolder`); every other
// process reads it at most.
//
// Safe from any thread (the folder in use is held under a lock); the glyph
// store, on the main thread, is the one writer of the index.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/graphics/Image.hpp"

namespace orv::GlyphArchive {

struct Entry {
    std::string file;
    double width = 0;
    double height = 0;
    bool isTemplate = false;
    bool live = false;
    friend bool operator==(const Entry&, const Entry&) = default;
};
using Index = std::map<std::string, Entry>;

// A name's mapped part stops at this many characters and, cut on a
// character boundary, at this many UTF-8 bytes (well under 255 with the hash).
inline constexpr size_t nameCharacters = 120;
inline constexpr size_t nameBytes = 180;
// Caps on what is read: the index (thousands of entries fit) and one
// photograph (a menu-bar item's picture is a few kilobytes).
inline constexpr size_t maxIndexBytes = size_t(2) << 20;
inline constexpr size_t maxPhotographBytes = size_t(1) << 20;

std::string dir();
std::string indexPath();
// Whether this process may write the archive: the running app says so at
// launch; a folder set by `useFolder` is writable too.
bool writable();
// Whether the folder may be written now: it and the folder holding it are
// private folders of ours, neither a link (makes the folder when missing).
// `why` gets a sentence when not.
bool folderUsable(std::string* why = nullptr);
void claimLiveFolder(bool on = true);
// Tests and the self test: point the archive at another folder (empty: back).
void useFolder(const std::string& folder);

std::string fileName(const std::string& identity);
// Whether a name read from the index has the shape fileName makes.
bool acceptableName(const std::string& name);
// Entry by entry: a bad entry is skipped and logged, the rest kept; an index
// that does not read at all is set aside in a writable folder. `clean` says
// whether it read whole (present, under the cap, every entry good): only then
// may files no entry names be swept.
Index loadIndex(bool* clean = nullptr);
Index decodeIndex(const std::string& text, int* skipped = nullptr);
std::string encodeIndex(const Index& index);
bool saveIndex(const Index& index);
bool write(const std::string& png, const std::string& name);
void remove(const std::string& name);
// One photograph's bytes: capped, never through a link; absent otherwise.
std::optional<std::string> read(const std::string& name);
std::optional<platform::Image> image(const Entry& entry);
std::optional<std::string> png(const platform::Image& image);
// A photograph as the archive keeps it: the pixels its PNG is made from.
platform::PixelData pixelsOf(const platform::Image& image);
std::optional<std::string> png(const platform::PixelData& pixels);
uint64_t pixelHash(const platform::PixelData& pixels);
// Whether file `name` holds the PNG of the pixels hashed `hash`: this
// process wrote those bytes or read them back (`noteHolds`), and the file's
// stamp has not moved since. One look at the file's stamp, no read, so an
// unchanged photograph is neither encoded nor compared again.
bool holds(const std::string& name, uint64_t hash);
void noteHolds(const std::string& name, uint64_t hash);
// PNG files of the folder that no entry names (the app removes them).
std::vector<std::string> strayFiles(const Index& index);
// Whether an index once set aside as damaged is still kept in the folder: the
// names it holds are unknown, so no file is swept while it is there.
bool damagedIndexKept();

} // namespace orv::GlyphArchive
