#pragma once
// The loopback test server of HttpTestServer.h over TLS (OpenSSL), and the making of its certificates with
// the openssl program at test time: a self-signed certificate for 127.0.0.1 and localhost, which a client
// trusts by taking the certificate file as its authority file. Programs that include this link
// OpenSSL::SSL. Header-only, free of the engine. OpenSSL's socket writes may raise SIGPIPE when a client
// refused the certificate and hung up: the connection threads of HttpTestServer hold that signal back.

#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

// Makes key and certificate files (PEM) in folder under the given base name: "<name>.key", "<name>.pem".
// True when openssl made both.
inline bool MakeTestCertificate(const std::string& folder, const std::string& name)
{
    const std::string key = folder + "/" + name + ".key";
    const std::string cert = folder + "/" + name + ".pem";
    const char* argv[] = {"openssl",  "req",           "-x509",   "-newkey",
                          "rsa:2048", "-nodes",        "-keyout", key.c_str(),
                          "-out",     cert.c_str(),    "-days",   "1",
                          "-subj",    "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // openssl's progress dots stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return access(key.c_str(), R_OK) == 0 && access(cert.c_str(), R_OK) == 0;
}

class HttpsTestServer : public HttpTestServer
{
public:
    // Serves with the certificate and key files (PEM). Ready() is false when they could not be loaded.
    HttpsTestServer(const std::string& certFile, const std::string& keyFile) : HttpTestServer(false)
    {
        mContext = SSL_CTX_new(TLS_server_method());
        if (mContext && SSL_CTX_use_certificate_chain_file(mContext, certFile.c_str()) == 1 &&
            SSL_CTX_use_PrivateKey_file(mContext, keyFile.c_str(), SSL_FILETYPE_PEM) == 1)
        {
            mReady = true;
            Start();
        }
    }
    ~HttpsTestServer() override
    {
        Stop();
        if (mContext)
            SSL_CTX_free(mContext);
    }

    bool Ready() const { return mReady; }
    std::string Url() const override { return "https://127.0.0.1:" + std::to_string(Port()); }
    // Connections whose TLS handshake failed (the client refused the certificate, or spoke no TLS).
    int FailedHandshakes() const { return mFailedHandshakes.load(); }

protected:
    bool Open(Connection& c) override
    {
        SSL* ssl = SSL_new(mContext);
        c.transport = ssl;
        SSL_set_fd(ssl, c.fd);
        // The handshake waits for the client only as long as a test would.
        timeval wait{WaitMs(std::chrono::seconds(5)) / 1000, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        if (SSL_accept(ssl) != 1)
        {
            ERR_clear_error();
            ++mFailedHandshakes;
            return false;
        }
        return true;
    }
    long Receive(Connection& c, char* buffer, size_t size) override
    {
        const int n = SSL_read(static_cast<SSL*>(c.transport), buffer, int(size));
        if (n <= 0)
            ERR_clear_error();
        return n;
    }
    bool Send(Connection& c, const char* data, size_t size) override
    {
        while (size > 0)
        {
            const int n = SSL_write(static_cast<SSL*>(c.transport), data, int(size));
            if (n <= 0)
            {
                ERR_clear_error();
                return false;
            }
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool Pending(Connection& c) override { return c.transport && SSL_pending(static_cast<SSL*>(c.transport)) > 0; }
    void Close(Connection& c) override
    {
        SSL_free(static_cast<SSL*>(c.transport));
        c.transport = nullptr;
    }

private:
    SSL_CTX* mContext = nullptr;
    bool mReady = false;
    std::atomic<int> mFailedHandshakes{0};
};
