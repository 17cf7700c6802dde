#include "platform/net/BuiltInHosts.hpp"

#include "platform/fs/Fs.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/FeedbackService.hpp"
#include "platform/net/UpdateServiceHost.hpp"

namespace platform::net::siminternet {

namespace {

// One row per host the simulated Mac plays; each host's answer function
// lives in a file of its own in this folder.
const BuiltInHost kHosts[] = {
    {accountservice::kHost, &accountservice::answer},
    {feedbackservice::kHost, feedbackservice::answer},
    {kUpdateServiceHost, updateServiceAnswer},
    {nullptr, nullptr}, // end of the table
};

} // namespace

const BuiltInHost* builtInHost(const std::string& lowerHost) {
    for (const BuiltInHost* h = kHosts; h->host; ++h)
        if (lowerHost == h->host) return h;
    return nullptr;
}

std::string serviceFolder(const std::string& host) {
    const std::string services = fs::join(fs::simmacRoot(), "services");
    const std::string folder = fs::join(services, host);
    if (!fs::makePrivateDir(services, nullptr) || !fs::makePrivateDir(folder, nullptr)) return {};
    return folder;
}

HttpResult jsonAnswer(long status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return {std::move(r), {}};
}

} // namespace platform::net::siminternet
