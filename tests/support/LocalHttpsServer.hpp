#pragma once
// A loopback HTTPS server for tests: a certificate authority and a
// 127.0.0.1 certificate made fresh for each server, canned answers by path,
// and a log of the requests it received. The CA file is what the HTTP
// client is told to trust.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvtest {

struct CannedAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class LocalHttpsServer {
public:
    // `folder` receives the CA's PEM file.
    explicit LocalHttpsServer(const std::string& folder);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    bool ready() const { return port_ != 0; }
    int port() const { return port_; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& caFile() const { return caFile_; }
    void answer(const std::string& path, CannedAnswer a);
    // The request lines received so far ("GET /path HTTP/1.1").
    std::vector<std::string> requests() const;
    // Every request head, whole.
    std::vector<std::string> heads() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    std::string caFile_;
};

} // namespace orvtest
