#pragma once
// Reading the main thread's stack from another thread, keeping the frames
// that lie in the app's own executable, and naming them.
#include <cstdint>
#include <string>
#include <vector>

namespace orv::MainStack {

// On the main thread: remembers it and the base of the app's own image.
void remember();
bool ready();
uint64_t imageBase();

// Photographs the main thread's stack into `buf` (innermost first, at most
// `max` addresses); 0 when nothing could be read.
int capture(uint64_t* buf, int max);
// The offsets from imageBase() of those addresses that lie in the app's own image.
std::vector<uint64_t> ownOffsets(const uint64_t* buf, int count);
// One name per offset from the symbolizer, or none when naming is impossible.
std::vector<std::string> names(const std::vector<uint64_t>& offsets);
// One symbolizer line made short: the app's image name, "specialized " and
// "static " dropped; "function (in app) (File.cpp:12)" becomes "function File.cpp:12".
std::string short_(const std::string& line);

} // namespace orv::MainStack
