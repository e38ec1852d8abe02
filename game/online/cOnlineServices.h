#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "engine/platform/net/cSocialGaming.h" // the Game Center layer
#include "game/online/cDropboxClient.h"

#include <cstdint>
#include <string>

// The least of the online services that the application's launch and lifecycle use; the community
// database, Dropbox and Game Center work arrives with the online subsystem.

// The community database client: keeps its connection settings. The password is a secret: kept
// in memory only, never logged.
class cContentDbClient : public cSingleton<cContentDbClient>
{
public:
    cContentDbClient(const char* host, const char* database, const char* user, const char* password, int port);
    ~cContentDbClient();
    cContentDbClient(const cContentDbClient&) = delete;
    cContentDbClient& operator=(const cContentDbClient&) = delete;

    const std::string& getHost() const { return mHost; }
    const std::string& getDatabase() const { return mDatabase; }
    const std::string& getUser() const { return mUser; }
    int getPort() const { return mPort; }
    bool hasPassword() const { return !mPassword.empty(); }

private:
    std::string mHost;
    std::string mDatabase;
    std::string mUser;
    std::string mPassword;
    int mPort;
};

// The community-content manager: its request quotas, stored in the configuration.
class cContentManager : public cSingleton<cContentManager>, public Tesk::cWeakPtrBase
{
public:
    static constexpr int kQuotaCount = 6;

    // Builds the quotas (from the configuration when stored there) and listens to the file-storage
    // client's events, so it is created after that client.
    cContentManager();
    // Saves the quotas into the configuration.
    ~cContentManager() override;
    cContentManager(const cContentManager&) = delete;
    cContentManager& operator=(const cContentManager&) = delete;

    // Stores the quotas into the configuration store (the caller writes it to storage).
    void saveQuotas();
    int32_t getQuota(int index) const { return index >= 0 && index < kQuotaCount ? mQuotas[index] : 0; }

private:
    void onDropboxLink(int32_t code) {}
    int32_t mQuotas[kQuotaCount] = {};
};
