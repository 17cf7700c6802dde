#include "tests/support/LocalHttpsServer.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <cstdio>
#include <thread>

namespace orvtest {

namespace {

EVP_PKEY* newKey() { return EVP_EC_gen("P-256"); }

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

X509* newCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* self = issuer ? issuer : cert;
    if (ca) {
        addExtension(cert, self, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, self, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, self, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, self, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension(cert, self, NID_ext_key_usage, "serverAuth");
    }
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

} // namespace

struct LocalHttpsServer::Impl {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    asio::ip::tcp::acceptor acceptor{io};
    std::thread thread;
    mutable std::mutex mu;
    std::map<std::string, CannedAnswer> routes;
    std::vector<std::string> requestLines, heads;

    void serve(asio::ip::tcp::socket socket) {
        asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), tls);
        asio::error_code ec;
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (ec) return;
        std::string head;
        char buf[1024];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const size_t n = stream.read_some(asio::buffer(buf), ec);
            if (ec) return;
            head.append(buf, n);
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        const size_t a = line.find(' '), b = line.rfind(' ');
        const std::string path = a == std::string::npos || b <= a ? "/" : line.substr(a + 1, b - a - 1);
        CannedAnswer answer{404, {}, "not found"};
        {
            std::lock_guard lock(mu);
            requestLines.push_back(line);
            heads.push_back(head);
            if (auto it = routes.find(path); it != routes.end()) answer = it->second;
        }
        std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " Canned\r\n";
        for (const auto& [k, v] : answer.headers) out += k + ": " + v + "\r\n";
        out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
        asio::write(stream, asio::buffer(out), ec);
        stream.shutdown(ec);
    }

    void acceptNext() {
        acceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
            if (ec) return;
            serve(std::move(socket));
            acceptNext();
        });
    }
};

LocalHttpsServer::LocalHttpsServer(const std::string& folder) : impl_(std::make_unique<Impl>()) {
    EVP_PKEY* caKey = newKey();
    EVP_PKEY* leafKey = newKey();
    if (!caKey || !leafKey) return;
    X509* ca = newCert(caKey, "Orvelline Test CA", nullptr, nullptr, 1, true);
    X509* leaf = newCert(leafKey, "127.0.0.1", ca, caKey, 2, false);
    caFile_ = folder + "/test-ca.pem";
    if (FILE* f = std::fopen(caFile_.c_str(), "w")) {
        PEM_write_X509(f, ca);
        std::fclose(f);
    }
    SSL_CTX_use_certificate(impl_->tls.native_handle(), leaf);
    SSL_CTX_use_PrivateKey(impl_->tls.native_handle(), leafKey);
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(leafKey);
    EVP_PKEY_free(caKey);

    asio::error_code ec;
    const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(at.protocol(), ec);
    if (!ec) impl_->acceptor.bind(at, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return;
    port_ = impl_->acceptor.local_endpoint().port();
    impl_->acceptNext();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

LocalHttpsServer::~LocalHttpsServer() {
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void LocalHttpsServer::answer(const std::string& path, CannedAnswer a) {
    std::lock_guard lock(impl_->mu);
    impl_->routes[path] = std::move(a);
}

std::vector<std::string> LocalHttpsServer::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->requestLines;
}

std::vector<std::string> LocalHttpsServer::heads() const {
    std::lock_guard lock(impl_->mu);
    return impl_->heads;
}

} // namespace orvtest
