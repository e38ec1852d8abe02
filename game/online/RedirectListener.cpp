/*
 * Receives the browser's redirect of a sign-in on a loopback socket. start opens the socket on the
 * caller's thread and passes it to a detached thread, which answers connections until the stop
 * flag or the deadline ends its loop. Each request URL, or the time-out, travels through
 * postToMainThread to the callbacks. The listener and its thread share only the stop flag, which
 * is tested again at delivery.
 */
#include "game/online/RedirectListener.h"

#include "game/online/OnlineHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

// Owned jointly by the listener, its thread and the posted calls, so it outlives the listener.
// Each start makes a new one, which keeps an earlier thread stopped.
struct cRedirectListener::sShared
{
    std::atomic<bool> stopped{false};
};

namespace
{

// No Content-Length is sent; closing the connection marks the end of the page.
const char kPage[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                     "Connection: close\r\n\r\n"
                     "<!doctype html><html><body><p>You can close this window and return to the game.</p>"
                     "</body></html>";

// The request target of one connection ("/path?query"), or "" when it sent no GET line in time.
std::string readRequestTarget(int connection)
{
    // The two seconds apply to each recv, so a silent connection does not block the thread for
    // good.
    timeval timeout = {2, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string head;
    char buffer[1024];
    // Reads up to the blank line that ends the headers, since they may arrive in several pieces.
    // Once 8192 bytes are held, no more is read.
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos)
    {
        const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        head.append(buffer, size_t(got));
    }
    if (head.compare(0, 4, "GET ") != 0)
        return std::string();
    // Position 4 is just past "GET ": "GET /?code=1 HTTP/1.1" gives "/?code=1".
    const size_t end = head.find(' ', 4);
    if (end == std::string::npos)
        return std::string();
    std::string target = head.substr(4, end - 4);
    if (target.empty() || target[0] != '/')
        return std::string();
    return target;
}

} // namespace

bool cRedirectListener::start(long timeoutMs, Tesk::cWeakPtrBase* target,
                              std::function<void(const std::string&)> onRequest, std::function<void()> onTimeout)
{
    // Ends an earlier run first; its posted but undelivered calls then find their flag set and do
    // nothing.
    stop();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reports after the bind.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(fd);
        return false;
    }
    mPort = ntohs(address.sin_port);
    mShared = std::make_shared<sShared>();
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> weak(target ? target : Tesk::getStaticOwner());
    const std::string origin = "http://127.0.0.1:" + std::to_string(mPort);
    // Captures copies and never `this`, so the listener may be destroyed while the thread still
    // runs. The thread owns the socket from here on.
    std::thread([fd, shared = mShared, weak, origin, timeoutMs, onRequest = std::move(onRequest),
                 onTimeout = std::move(onTimeout)]() {
        // The steady clock keeps the deadline independent of changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!shared->stopped.load())
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                // stop may come between posting and delivery, so the flag is tested again on the
                // main thread, where stop also runs.
                postToMainThread(weak, [shared, onTimeout]() {
                    if (!shared->stopped.load())
                        onTimeout();
                });
                break;
            }
            pollfd waiting = {fd, POLLIN, 0};
            // Waits at most 100 ms, so that the flag and the deadline are looked at even when
            // nobody connects.
            if (poll(&waiting, 1, 100) <= 0)
                continue;
            const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const std::string request = readRequestTarget(connection);
            // The page goes out even for an unusable request. The size leaves out the terminating
            // zero, and MSG_NOSIGNAL prevents a SIGPIPE when the browser has already closed.
            send(connection, kPage, sizeof(kPage) - 1, MSG_NOSIGNAL);
            close(connection);
            if (!request.empty())
            {
                // The loop goes on after a request, so a browser's extra one, such as
                // "/favicon.ico", is delivered too and the receiver must tell them apart.
                const std::string url = origin + request;
                postToMainThread(weak, [shared, onRequest, url]() {
                    if (!shared->stopped.load())
                        onRequest(url);
                });
            }
        }
        close(fd);
    }).detach();
    return true;
}

// Only sets the flag and does not wait; the thread closes the socket itself. Calling it again, or
// before any start, does nothing.
void cRedirectListener::stop()
{
    if (mShared)
        mShared->stopped.store(true);
    mShared.reset();
}

std::string cRedirectListener::getRedirectUri() const
{
    return "http://127.0.0.1:" + std::to_string(mPort) + "/";
}
