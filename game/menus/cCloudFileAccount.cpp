#include "game/menus/ICloudFileAccount.h"
#include "game/online/cContentManager.h"
#include "game/online/cDropboxClient.h"

namespace
{

// The account of the program's file-hosting client; without one (a program that made none) never
// signed in, and every sign-in fails at once.
class cDropboxAccount : public ICloudFileAccount
{
public:
    bool isSignedIn() const override { return isDropboxLinked(); }
    int authorize() override
    {
        cDropboxClient* client = cSingleton<cDropboxClient>::mSingleton;
        const int32_t code = client ? client->authorize() : int32_t(kSignInFailed);
        if (cContentManager* content = cSingleton<cContentManager>::mSingleton)
            content->onDropboxLogin(code);
        return code;
    }
    void unlink() override
    {
        if (cDropboxClient* client = cSingleton<cDropboxClient>::mSingleton)
            client->unlink();
    }
    tLoginEvent& getLoginEvent() override
    {
        cDropboxClient* client = cSingleton<cDropboxClient>::mSingleton;
        return client ? client->getLoginEvent() : mNoClient;
    }

private:
    tLoginEvent mNoClient;
};

} // namespace

std::unique_ptr<ICloudFileAccount> makeCloudFileAccount()
{
    return std::make_unique<cDropboxAccount>();
}
