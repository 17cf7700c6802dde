#pragma once
// The one checked writer for a picture that another process asked for at a
// path of its own choosing (the render verbs): only an absolute path ending
// in ".png", never through a link, never over anything but a PNG picture,
// and always atomically. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace orv::PictureFile {

// Why nothing may be written at the path, as a sentence for the caller;
// nothing when it may. Asked before any drawing, so a refusal costs nothing.
std::optional<std::string> refusal(const std::string& path);
// Writes the picture: nothing when written, else why not (a refusal, or the
// write's own error after "Rendered, but could not write <path>: ").
std::optional<std::string> write(const std::string& path, std::string_view png);

} // namespace orv::PictureFile
