#pragma once
// The layout-sync self test: the pure rules of layout sync on fixed fixtures,
// one "PASS"/"FAIL" line per check. It writes nothing: the only file it
// touches is the support folder's layout.json, which it reads twice.
#include <functional>
#include <string>

namespace orv::LayoutSync {

// What the check of the account gate asks of the settings vault; the app
// fills it from the product's vault (layout sync does not link settings sync).
struct SelfTestVault {
    std::function<bool()> hasSyncToken;
    std::function<void()> drain; // waits until every queued vault block ran
    std::function<bool(const std::string& key)> isDeclared;
};

// The layout written before the Main Stage order existed.
inline constexpr const char* preOrderLayoutJSON =
    R"({"plan":{"show":["x"],"hide":[],"alwaysHide":[],"source":"","importedAt":""},"editedAt":1,"editedOn":"a","editedOnName":"a"})";

// 0 when every check passed, 1 otherwise. `preOrder` is the older layout's
// text the decoding check reads.
int selfTest(const std::function<void(const std::string&)>& out, const SelfTestVault& vault,
             const std::string& preOrder = preOrderLayoutJSON);

} // namespace orv::LayoutSync
