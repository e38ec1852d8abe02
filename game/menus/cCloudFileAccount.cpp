#include "engine/core/cLogger.h"
#include "game/menus/ICloudFileAccount.h"

namespace
{

// Until the file-hosting client offers sign-in, the account is never signed in and every sign-in
// fails at once.
class cNoCloudFileAccount : public ICloudFileAccount
{
public:
    bool isSignedIn() const override { return false; }
    int authorize() override
    {
        Tesk::logMessage(Tesk::kLogInfo, "Cloud files: not signed in (no sign-in available)");
        return kSignInFailed;
    }
    void unlink() override {}
    tLoginEvent& getLoginEvent() override { return mLogin; }

private:
    tLoginEvent mLogin;
};

} // namespace

std::unique_ptr<ICloudFileAccount> makeCloudFileAccount()
{
    return std::make_unique<cNoCloudFileAccount>();
}
