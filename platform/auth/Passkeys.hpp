#pragma once
// The platform passkey authenticator: P-256 key pairs kept on this Mac
// ($ORV_SIMMAC/passkeys/, 0700, the state file 0600) per relying party and
// account, and the assertion request a sign-in makes. A request for a
// relying party with a passkey here shows the sheet "Sign in with a
// passkey" over the anchor window and waits for the person (`answer`,
// which `simmac passkey approve|cancel` calls); with none it fails at once.
// No private key ever leaves this facility.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/auth/AuthError.hpp"

namespace platform::ui {
class Window;
}

namespace platform::auth::passkeys {

struct Passkey {
    std::string rpId, account;
    std::string credentialId; // base64url
};
std::vector<Passkey> list();

// A new key pair for the account; the passkey, its user id (raw bytes) and
// the public key (DER SubjectPublicKeyInfo) the website registers.
struct Registered {
    Passkey passkey;
    std::string userId, publicKeyDer;
};
std::optional<Registered> add(const std::string& rpId, const std::string& account, std::string* why);
// Forgets every passkey of the account for the relying party; false when
// there was none (or the state could not be written).
bool remove(const std::string& rpId, const std::string& account, std::string* why);

// What the authenticator signed (raw bytes each; `userId` may be empty).
struct Assertion {
    std::string credentialId, clientDataJSON, authenticatorData, signature, userId;
};
// An assertion, or an error; neither: the person chose a credential of
// another kind.
struct Result {
    std::optional<Assertion> assertion;
    std::optional<AuthError> error;
};

class AssertionRequest : public std::enable_shared_from_this<AssertionRequest> {
public:
    using Completion = std::function<void(Result)>;
    // `challenge` is the bytes to sign, as the relying party sent them.
    static std::shared_ptr<AssertionRequest> make(std::string rpId, std::string challenge, Completion completion);
    ~AssertionRequest();
    AssertionRequest(const AssertionRequest&) = delete;
    AssertionRequest& operator=(const AssertionRequest&) = delete;

    void setPresentationAnchor(std::shared_ptr<platform::ui::Window> window);
    // Starts the ceremony; the completion runs once, on the main queue.
    void perform();
    // Takes the sheet down without calling the completion.
    void cancel();

    // The person's answer: "approve", "cancel", or "other" (a credential of
    // another kind).
    void answered(const std::string& answer);
    const std::string& identifier() const { return id_; }
    std::shared_ptr<platform::ui::Window> sheetWindow() const { return sheet_; }

private:
    AssertionRequest(std::string rpId, std::string challenge, Completion completion);
    void finish(Result result);
    void takeDown();

    std::string id_, rpId_, challenge_;
    Completion completion_;
    std::weak_ptr<platform::ui::Window> anchor_;
    std::shared_ptr<platform::ui::Window> sheet_;
    bool performed_ = false, done_ = false;
};

// The requests waiting for the person, oldest first.
struct Waiting {
    std::string request, rpId, owner;
    int pid = 0;
};
std::vector<Waiting> waiting();
// The person answers the newest waiting request ("approve", "cancel").
// False with `why` when none waits or its app is gone.
bool answer(const std::string& answer, std::string* why);

} // namespace platform::auth::passkeys
