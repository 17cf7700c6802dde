#pragma once
// The autosave names of the app's own status items, by which their seats are
// stored and the census tells them apart.
namespace orv::OwnItems {

inline constexpr const char* logoName = "orvelline.logo";
inline constexpr const char* toggleName = "orvelline.hide.toggle";
inline constexpr const char* separatorName = "orvelline.hide.separator";
inline constexpr const char* marker2Name = "orvelline.hide.marker2";
inline constexpr const char* separator2Name = "orvelline.hide.separator2";

} // namespace orv::OwnItems
