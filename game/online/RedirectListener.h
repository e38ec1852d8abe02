#pragma once

#include "engine/core/cSmartPtr.h"

#include <functional>
#include <memory>
#include <string>

// The loopback end of a browser sign-in: listens on 127.0.0.1 at a free port, answers every request
// with a short page that sends the player back to the game, and hands each request's URL to the
// main thread. Gives up after a time-out. Main thread only, apart from its own listening thread.
class cRedirectListener
{
public:
    cRedirectListener() = default;
    ~cRedirectListener() { stop(); }
    cRedirectListener(const cRedirectListener&) = delete;
    cRedirectListener& operator=(const cRedirectListener&) = delete;

    // onRequest gets "http://127.0.0.1:PORT" + the request target, onTimeout runs once when no
    // stop came within timeoutMs; both on the main thread while `target` lives. False when no port
    // could be opened.
    bool start(long timeoutMs, Tesk::cWeakPtrBase* target, std::function<void(const std::string&)> onRequest,
               std::function<void()> onTimeout);
    // Stops listening (the thread ends within a tenth of a second); nothing is delivered afterwards.
    void stop();
    int getPort() const { return mPort; }
    // "http://127.0.0.1:PORT/"
    std::string getRedirectUri() const;

private:
    struct sShared;
    std::shared_ptr<sShared> mShared;
    int mPort = 0;
};
