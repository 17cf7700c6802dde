#pragma once
// User notifications of the simulated Mac: per-bundle permission state, the
// authorization request, adding a notice (no sound, no trigger: delivered at
// once; a notice with the id of one already shown replaces it) and the list
// of delivered notices, kept in $ORV_SIMMAC/usernotify.json so that `simmac
// notices` sees what the app posted.
//
// The first request of a bundle whose state is not determined resolves from
// the scripted answer (default provisional); later requests answer from the
// stored state. Answers and add completions arrive on a background thread.
// A scripted add error makes every add fail with its text. The file is read
// like every state file of the simulated Mac (capped, no links, a damaged
// one moved aside); the scripting calls answer false when their change could
// not be kept.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::usernotify {

enum class AuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };
const char* statusName(AuthorizationStatus s);
std::optional<AuthorizationStatus> statusNamed(const std::string& name);

// Options of an authorization request.
inline constexpr unsigned kOptionBadge = 1;
inline constexpr unsigned kOptionSound = 2;
inline constexpr unsigned kOptionAlert = 4;
inline constexpr unsigned kOptionProvisional = 64;

// A notice's user info: texts, numbers and lists of texts.
using InfoValue = std::variant<std::string, double, std::vector<std::string>>;
using NoticeInfo = std::map<std::string, InfoValue>;

// How a notice shows while its app is frontmost ("will present").
inline constexpr unsigned kPresentList = 1;
inline constexpr unsigned kPresentBanner = 2;

struct Notice {
    std::string bundle;
    std::string identifier;
    std::string title;
    std::string body;
    bool sound = false;
    double deliveredAt = 0; // wall seconds
    std::string category;   // empty: none
    NoticeInfo userInfo;
    // The delegate's "will present" answer when the app was frontmost at
    // delivery ("list", "banner"); empty when it was not asked.
    std::vector<std::string> presentation;
};

// A person's click on a delivered notice, as the app's delegate gets it.
struct Response {
    std::string identifier;
    NoticeInfo userInfo;
};

// The app's notification delegate. Calls arrive on the main queue.
class Delegate {
public:
    virtual ~Delegate() = default;
    virtual void didReceive(const Response& response, std::function<void()> done) = 0;
    // A notice arrives while the app is frontmost: answer kPresent* options.
    virtual void willPresent(const Notice& notice, std::function<void(unsigned options)> done) = 0;
};

// The wire a click travels on to the app (user info "pid", "bundle",
// "identifier"), from `simmac notices click`.
inline constexpr const char* clickWire = "com.zentrova.simmac.notice-click";

class Center {
public:
    // The centre of this process's bundle.
    static Center current();
    explicit Center(std::string bundle) : bundle_(std::move(bundle)) {}

    using AuthorizationAnswer = std::function<void(bool granted, std::optional<std::string> error)>;
    void requestAuthorization(unsigned options, AuthorizationAnswer answer) const;
    AuthorizationStatus status() const;

    // Delivers at once; the completion gets an error text or nothing.
    void add(const std::string& identifier, const std::string& title, const std::string& body, bool sound,
             std::function<void(std::optional<std::string> error)> completion) const {
        add(identifier, title, body, sound, std::string(), std::move(completion));
    }
    // The same under a category identifier.
    void add(const std::string& identifier, const std::string& title, const std::string& body, bool sound,
             const std::string& category, std::function<void(std::optional<std::string> error)> completion) const;
    // The same with user info.
    void add(const std::string& identifier, const std::string& title, const std::string& body, const NoticeInfo& info,
             std::function<void(std::optional<std::string> error)> completion) const;
    void removeDelivered(const std::vector<std::string>& identifiers) const;

    // This process's delegate (none until set). Setting one starts
    // listening for clicks on this bundle's notices.
    static std::shared_ptr<Delegate> delegate();
    static void setDelegate(std::shared_ptr<Delegate> delegate);
    // Asked at delivery: whether this app is frontmost (none: never).
    static void setFrontmostQuestion(std::function<bool()> question);

private:
    void deliver(Notice notice, std::function<void(std::optional<std::string> error)> completion) const;
    void askWillPresent(const Notice& notice) const;
    std::string bundle_;
};

// Every delivered notice of every bundle, oldest first.
std::vector<Notice> delivered();

// A person clicks the newest delivered notice with `identifier` (of
// `bundle` when given): its app hears it on `clickWire`. The sentence why
// not when there is no such notice or its app is not running.
std::optional<std::string> click(const std::string& identifier, const std::optional<std::string>& bundle);
// The text `simmac notices` prints for user info.
std::string describe(const NoticeInfo& info);

// Scripting (tests and simmac): the answer of a first request, and an error
// text for every add (empty: adds succeed).
bool setScriptedAnswer(AuthorizationStatus answer);
bool setAddError(const std::string& error);
// Sets one bundle's permission state directly.
bool setStatus(const std::string& bundle, AuthorizationStatus status);

// The last problem met with the notices' file (damaged, refused folder,
// failed write), a sentence.
std::string lastProblem();
// Drops what this process read (tests that stand for a later process).
void forgetCache();

} // namespace platform::usernotify
