#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/cTaskManager.h"

namespace testing_support
{

// An HTTP server on 127.0.0.1 at a free port, serving from its own threads while it exists.
class LoopbackHttpServer
{
public:
    explicit LoopbackHttpServer(std::function<void(httplib::Server&)> routes)
    {
        // Enough handler threads to hold every request slot of the client open at once.
        mServer.new_task_queue = [] { return new httplib::ThreadPool(40); };
        // One request per connection, so stopping never waits out an idle keep-alive.
        mServer.set_keep_alive_max_count(1);
        routes(mServer);
        // Bound and listening from here on: connections wait in the backlog until the loop runs.
        mPort = mServer.bind_to_any_port("127.0.0.1");
        mThread = std::thread([this] { mServer.listen_after_bind(); });
        // stop() before the loop runs would be lost and leave the loop waiting for ever.
        for (int i = 0; i < 5000 && !mServer.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackHttpServer()
    {
        mServer.stop();
        mThread.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }

private:
    httplib::Server mServer;
    int mPort = 0;
    std::thread mThread;
};

// Runs the main-thread callbacks until `done` holds or the seconds pass; returns `done()`.
inline bool pumpMainThreadUntil(const std::function<bool()>& done, double seconds = 5.0)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000.0));
    while (!done() && std::chrono::steady_clock::now() < limit)
    {
        Tesk::cTaskManager::runMainThreadCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace testing_support
