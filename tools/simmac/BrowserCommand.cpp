#include "tools/simmac/BrowserCommand.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/auth/WebAuthSession.hpp"
#include "platform/browser/Browser.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"
#include "platform/ui/Feedback.hpp"

namespace simmac {
namespace {

namespace as = platform::net::accountservice;
namespace br = platform::browser;
namespace net = platform::net;

constexpr int kMaxRedirects = 5;

int usage() {
    std::fputs("usage: simmac browser\n"
               "       simmac browser sign-in [<tab>] [--as <email>] [--method link|google|apple|password]\n"
               "       simmac browser deny [<tab>]\n"
               "       simmac browser close [<tab>]\n"
               "       simmac browser delete-account [<tab>] [--as <email>]\n",
               stderr);
    return 2;
}

int failed(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

std::string titleOf(const std::string& html) {
    const size_t open = html.find("<title>");
    const size_t close = open == std::string::npos ? open : html.find("</title>", open);
    if (close == std::string::npos) return {};
    return html.substr(open + 7, close - open - 7);
}

// Loads the tab's address through the simulated internet, following the
// page's web redirects; the tab then shows where it landed and its title
// (the status when there is no page).
br::Tab load(br::Tab tab) {
    std::string address = tab.address;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        net::HttpRequest request;
        request.url = address;
        request.timeout = 10;
        request.maxBodyBytes = 1 << 20;
        const auto result = net::HttpClient::perform(request);
        if (!result.response) {
            tab.title = "Cannot open the page (" + result.error + ")";
            break;
        }
        const auto& r = *result.response;
        const auto location = r.header("Location");
        const auto next = r.status >= 300 && r.status < 400 && location ? net::resolved(address, *location) : std::nullopt;
        const auto nextUrl = next ? net::Url::parse(*next) : std::nullopt;
        if (nextUrl && nextUrl->isPlainWebAddress()) {
            address = *next;
            continue;
        }
        tab.title = titleOf(r.body);
        if (tab.title.empty()) tab.title = "HTTP " + std::to_string(r.status);
        break;
    }
    tab.address = address;
    (void)br::show(tab.number, tab.address, tab.title);
    return tab;
}

bool isSignInPage(const br::Tab& tab) {
    const auto url = net::Url::parse(tab.address);
    return url && url->lowerHost() == as::kHost && (url->path == "/native/authorize" || url->path == "/login");
}

bool isSheetOrSignInPage(const br::Tab& tab) { return tab.privateSheet || isSignInPage(tab); }

bool isDataPage(const br::Tab& tab) {
    const auto url = net::Url::parse(tab.address);
    return url && url->lowerHost() == as::kHost && url->path == "/account";
}

// The tab named, or the newest tab `fits`.
std::optional<br::Tab> pick(std::vector<std::string>& a, bool (*fits)(const br::Tab&)) {
    const auto all = br::tabs();
    if (!a.empty() && a[0].rfind("--", 0) != 0) {
        const int number = std::atoi(a[0].c_str());
        a.erase(a.begin());
        for (const auto& t : all)
            if (t.number == number) return t;
        return std::nullopt;
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (fits(*it)) return *it;
    return std::nullopt;
}

// A return to a listener on this Mac: a real GET (the client names
// "127.0.0.1:<port>" as the Host); the tab shows the answer's title, and its
// address as the page's script leaves it, without the code.
int returnToLoopback(br::Tab tab, const net::Url& url, const std::string& returnAddress) {
    net::HttpRequest request;
    request.url = returnAddress;
    request.timeout = 30; // the listener answers once the app has traded the code
    request.maxBodyBytes = 1 << 20;
    const auto result = net::HttpClient::perform(request);
    std::string title = result.response ? titleOf(result.response->body) : std::string();
    if (result.response && title.empty()) title = "HTTP " + std::to_string(result.response->status);
    if (!result.response) title = "Cannot open the page (" + result.error + ")";
    (void)br::show(tab.number, "http://127.0.0.1:" + url.port + url.path, title);
    std::printf("tab %d: %s\n", tab.number, title.c_str());
    return result.response ? 0 : 1;
}

// The page sends the browser to the return address: a private sheet hands
// its callback scheme back to its session; another scheme goes to Launch
// Services at once, so the browser keeps no code. An e-mailed link
// (`viaMail`) opens in the default browser and so returns through Launch
// Services even when the sign-in began in a sheet.
int handOn(br::Tab tab, const std::string& returnAddress, const std::string& title, bool viaMail = false) {
    if (tab.privateSheet && !viaMail) {
        std::string why;
        if (!platform::auth::finishSheet(tab, returnAddress, &why)) return failed(why);
        std::printf("tab %d: %s\n", tab.number, title.c_str());
        return 0;
    }
    if (const auto url = net::Url::parse(returnAddress); url && url->scheme == "http" && url->host == "127.0.0.1")
        return returnToLoopback(tab, *url, returnAddress);
    // An app started for the return must get ready in time.
    const bool taken = platform::ui::feedback::openURL(returnAddress) && platform::ui::feedback::waitForPendingOpens();
    (void)br::show(tab.number, tab.address, taken ? title : "No app opened the return address");
    if (!taken) return failed("no running app took the return address");
    std::printf("tab %d: %s\n", tab.number, title.c_str());
    return 0;
}

int list() {
    const auto all = br::tabs();
    if (all.empty()) std::printf("No tabs are open.\n");
    for (auto tab : all) {
        if (tab.title.empty()) tab = load(tab);
        std::printf("%d  %s  %s%s\n", tab.number, tab.address.c_str(), tab.title.c_str(),
                    tab.privateSheet ? "  (private sheet)" : "");
    }
    return 0;
}

} // namespace

int browserCommand(std::vector<std::string>& a) {
    if (a.empty()) return list();
    const std::string verb = a[0];
    a.erase(a.begin());
    if (verb != "sign-in" && verb != "deny" && verb != "close" && verb != "delete-account") return usage();
    auto tab = pick(a, verb == "delete-account" ? isDataPage : verb == "close" ? isSheetOrSignInPage : isSignInPage);
    std::string email = as::kFixtureAccount, method;
    while (a.size() >= 2 && (verb == "sign-in" || verb == "delete-account") && (a[0] == "--as" || a[0] == "--method")) {
        (a[0] == "--as" ? email : method) = a[1];
        a.erase(a.begin(), a.begin() + 2);
    }
    if (!a.empty() || (verb != "sign-in" && !method.empty())) return usage();
    if (!method.empty() && method != "link" && method != "google" && method != "apple" && method != "password")
        return usage();
    if (!tab) return failed("no such tab");
    std::string why;
    if (verb == "close") {
        if (!tab->privateSheet) return br::close(tab->number) ? 0 : failed("no such tab");
        // The person closes the sheet: its session ends with error 1.
        return platform::auth::finishSheet(*tab, std::nullopt, &why) ? 0 : failed(why);
    }
    if (tab->title.empty()) tab = load(*tab);
    if (verb == "delete-account") {
        const auto next = as::deleteAccountOnPage(tab->address, email, &why);
        if (!next) return failed(why);
        if (net::Url::parse(*next) && net::Url::parse(*next)->isPlainWebAddress()) {
            (void)br::show(tab->number, *next, "Your Zentrova account is deleted");
            std::printf("tab %d: Your Zentrova account is deleted\n", tab->number);
            return 0;
        }
        return handOn(*tab, *next, "Your Zentrova account is deleted");
    }
    if (verb == "sign-in") {
        const auto back = as::signInOnPage(tab->address, email, &why);
        const std::string how = method.empty() ? std::string() : " (" + method + ")";
        return back ? handOn(*tab, *back, "Signed in as " + email + how, method == "link") : failed(why);
    }
    const auto back = as::denyOnPage(tab->address, &why);
    return back ? handOn(*tab, *back, "Sign-in refused") : failed(why);
}

} // namespace simmac
