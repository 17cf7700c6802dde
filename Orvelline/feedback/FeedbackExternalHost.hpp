#pragma once
// The owner process this app may serve as its feedback hub: who it is, where
// its front window lies, and handing the focus back to it. In the running
// app no owner is ever set, so every member answers that there is none.
// Main thread only.
#include <optional>
#include <vector>

#include "platform/defaults/Value.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orv::FeedbackExternalHost {

std::optional<int> ownerPID();
void setOwnerPID(std::optional<int> pid);

// Whether an owner is set.
bool isHosting();
// The owner's front window, bottom-left screen coordinates; none when not
// hosting or when no window qualifies.
std::optional<platform::Rect> ownerWindowFrame();
// The first entry of a window list (kCGWindow* dictionaries, front to back)
// that belongs to `ownerPID`, sits on layer 0, is not fully transparent and
// is at least 280 x 120 points; its top-left bounds turned into bottom-left
// coordinates of a primary screen `primaryScreenHeight` high.
std::optional<platform::Rect> frontWindowFrame(const std::vector<platform::Value>& windowList, int ownerPID,
                                               double primaryScreenHeight);
// Gives the focus back to the owner when it is running; nothing otherwise.
void returnToOwner();

} // namespace orv::FeedbackExternalHost
