#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"

#include <memory>

// The settings window's view of the player's cloud-file (Dropbox) account: whether it is signed in,
// signing in and out, and the sign-in result that arrives later. Main thread only.
class ICloudFileAccount
{
public:
    // Results: 1 signed in; any other value failed or cancelled (105).
    using tLoginEvent = Tesk::cEvent<fastdelegate::FastDelegate1<int>>;
    static constexpr int kSignedIn = 1;
    static constexpr int kSignInFailed = 105;

    virtual ~ICloudFileAccount() = default;

    virtual bool isSignedIn() const = 0;
    // Starts the sign-in and returns its immediate result (kSignedIn when it needed no more);
    // a result that comes later fires the login event.
    virtual int authorize() = 0;
    // Signs out.
    virtual void unlink() = 0;
    virtual tLoginEvent& getLoginEvent() = 0;
};

// The account of the program's file-hosting client.
std::unique_ptr<ICloudFileAccount> makeCloudFileAccount();
