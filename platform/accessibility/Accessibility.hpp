#pragma once
// The Accessibility interface of the simulated Mac: element handles for
// applications, their extras menu bars and status items, windows and the
// system-wide element; attribute reads, the press action, element at a
// point, per-handle messaging timeouts and the trust check. The front app's
// menu bar lists its menus with their places on the bar.
//
// Each request to another app costs that app's latency on the run-loop
// clock (virtual time advances in tests); a request whose latency exceeds
// the handle's timeout, or to an app that hangs, fails with CannotComplete
// after exactly the timeout. A process that is not trusted gets APIDisabled
// from every call on other apps.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/windowserver/Geometry.hpp"

namespace platform::ax {

enum class Error : int {
    Success = 0,
    Failure = -25200,
    IllegalArgument = -25201,
    InvalidElement = -25202,
    CannotComplete = -25204,
    AttributeUnsupported = -25205,
    ActionUnsupported = -25206,
    NotImplemented = -25208,
    APIDisabled = -25211,
    NoValue = -25212,
};
const char* errorName(Error e);

inline constexpr float kDefaultMessagingTimeout = 6.0f;

class Element {
public:
    enum class Kind {
        None, SystemWide, Application, ExtrasMenuBar, MenuBar, StatusItem, OverflowButton, Window, Desktop,
        MenuBarTitle, // one of the front app's menus on the bar (serial: its place, from 1)
        FocusedField, // a fixture app's focused text field (FixtureFields.hpp)
    };

    Element() = default; // the null element
    static Element systemWide();
    static Element application(int pid);

    Kind kind() const;
    int pid() const;          // the owner's pid (0 for the system-wide element)
    uint64_t serial() const;  // status items: the item; windows: the window number
    explicit operator bool() const { return bool(node_); }

    // Identity: two handles to the same thing are equal, whatever their timeouts.
    friend bool operator==(const Element& a, const Element& b);

    float messagingTimeout() const;

    struct Node;
    explicit Element(std::shared_ptr<Node> n) : node_(std::move(n)) {}
    const std::shared_ptr<Node>& node() const { return node_; }

private:
    std::shared_ptr<Node> node_;
};

using ElementList = std::vector<Element>;

// An attribute value as the interface hands it out.
using AttrValue = std::variant<std::monostate, std::string, bool, double, Point, Size, Element, ElementList>;

Error copyAttributeValue(const Element& element, const std::string& attribute, AttrValue& out);
// Convenience reads; absent on any error or another type.
std::optional<std::string> stringAttribute(const Element& element, const std::string& attribute, Error* error = nullptr);
std::optional<Point> pointAttribute(const Element& element, const std::string& attribute, Error* error = nullptr);
std::optional<Size> sizeAttribute(const Element& element, const std::string& attribute, Error* error = nullptr);

// The timeout of this handle (and of its copies); 0 restores the default.
// Setting it on an app does not pass it to the elements read from it.
Error setMessagingTimeout(Element& element, float seconds);
Error performAction(const Element& element, const std::string& action);
// Global coordinates (top-left origin).
Error copyElementAtPosition(const Element& systemWide, float x, float y, Element& out);
Error getPid(const Element& element, int& pid);

// The trust check: the Accessibility grant held and seen. Never prompts.
bool isProcessTrusted();
// With prompt: when not trusted, adds this process to the list switched off,
// logs the prompt and answers false.
bool isProcessTrustedWithOptions(bool prompt);

// Tests: scripted reads (the axLatency and axFrames knobs) start again from
// their first entry, as in a fresh process.
void restartScriptsForTests();

} // namespace platform::ax
