#pragma once
// Drag and drop inside the application: a view starts a drag session with
// pasteboard items (each with a frame and an image), and from then on the
// pointer's drags and its release belong to the session, not to the view
// that was pressed. Views registered for a type the pasteboard carries are
// destinations: they hear entered, updated and exited, and on release over
// them prepare, perform and conclude. The source hears the beginning and
// the end with the operation done (none when nothing took the drop),
// however the drag ends: dropped, released over nothing, refused,
// cancelled with Escape or by the program. The session keeps its source
// alive until it has been told the end, so a source view taken out of its
// window mid-drag still hears it. One session at a time; main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Pasteboard.hpp"

namespace platform::ui {

class View;
class DraggingSession;

// Drag operations, the platform's bits.
using DragOperation = unsigned;
namespace dragOperation {
constexpr DragOperation none = 0;
constexpr DragOperation copy = 1;
constexpr DragOperation link = 2;
constexpr DragOperation generic = 4;
constexpr DragOperation privateOp = 8;
constexpr DragOperation move = 16;
constexpr DragOperation deleteOp = 32;
constexpr DragOperation every = ~0u;
} // namespace dragOperation

// One dragged thing: what it puts on the pasteboard and how it looks.
struct DraggingItem {
    PasteboardItem item;
    Rect frame;                 // in the source view's coordinates
    std::optional<Image> image; // drawn under the pointer while dragging
};

class DraggingSource {
public:
    virtual ~DraggingSource() = default;
    // The operations the source allows.
    virtual DragOperation sourceOperationMask(const DraggingSession& session) = 0;
    virtual void draggingSessionWillBegin(DraggingSession&, Point /*screenPoint*/) {}
    virtual void draggingSessionMoved(DraggingSession&, Point /*screenPoint*/) {}
    virtual void draggingSessionEnded(DraggingSession&, Point /*screenPoint*/, DragOperation /*operation*/) {}
};

// What a destination is told about the drag.
struct DraggingInfo {
    Point location; // in the destination's window coordinates
    Pasteboard* pasteboard = nullptr;
    DragOperation sourceOperationMask = dragOperation::none;
    int sequenceNumber = 0;
    const DraggingSession* session = nullptr;
    Pasteboard& draggingPasteboard() const { return *pasteboard; }
};

class DraggingSession : public std::enable_shared_from_this<DraggingSession> {
public:
    // Starts a drag from `view` for a press it is handling (`event`, in
    // the view's window). Refused (null) without items, without a source,
    // or while another drag is under way. Before this returns the source
    // hears the beginning and the destination under the pointer, if any,
    // hears it entered.
    static std::shared_ptr<DraggingSession> begin(View& view, std::vector<DraggingItem> items, const Event& event,
                                                  std::shared_ptr<DraggingSource> source);
    // The drag under way; null when none.
    static std::shared_ptr<DraggingSession> current();
    // The application's dispatch offers every event here first; true when
    // the drag took it (pointer drags and moves, the release, Escape).
    static bool route(const Event& e);

    const std::vector<DraggingItem>& items() const { return items_; }
    Pasteboard& pasteboard() const { return Pasteboard::drag(); }
    int sequenceNumber() const { return sequence_; }
    Point screenLocation() const { return location_; }
    DragOperation sourceOperationMask() const { return mask_; }
    // The destination under the pointer now; null when none.
    View* destination() const;
    // The operation the destination under the pointer offers (masked by the source's).
    DragOperation operation() const { return operation_; }
    bool hasEnded() const { return ended_; }

    // Ends the drag as cancelled: the destination hears exited, the
    // source an end with no operation.
    void cancel();

private:
    DraggingSession() = default;
    void moveTo(Point screen);
    void drop(Point screen);
    DragOperation dropOutside(Point screen);
    void finish(Point screen, DragOperation op);
    DraggingInfo infoFor(const View& destination) const;

    std::vector<DraggingItem> items_;
    std::shared_ptr<DraggingSource> source_;
    std::weak_ptr<View> destination_;
    DragOperation mask_ = dragOperation::none;
    DragOperation operation_ = dragOperation::none;
    Point location_;
    int sequence_ = 0;
    bool ended_ = false;
};

// The pasteboard type of a file's address.
inline constexpr const char* fileURLType = "public.file-url";
// "file://" addresses of the drag pasteboard (`fileURLType`):
// a path from one (percent escapes decoded; none for another scheme or a
// relative path), and the address of a path.
std::optional<std::string> filePathOfURL(const std::string& url);
std::string fileURLOfPath(const std::string& path);

} // namespace platform::ui
