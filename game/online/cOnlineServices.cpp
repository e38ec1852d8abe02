/*
 * Registers the database client and the content manager as singletons, each giving up its slot
 * when destroyed. The manager reads its quotas from one config blob at construction and writes
 * them back at destruction, so the config singleton must exist at both moments.
 */
#include "game/online/cOnlineServices.h"

#include "engine/core/cConfig.h"

#include <cstring>

cContentDbClient::cContentDbClient(const char* host, const char* database, const char* user, const char* password,
                                   int port)
    : mHost(host ? host : ""), mDatabase(database ? database : ""), mUser(user ? user : ""),
      mPassword(password ? password : ""), mPort(port)
{
    mSingleton = this;
}

cContentDbClient::~cContentDbClient()
{
    // Do not leave the secret in freed memory.
    std::fill(mPassword.begin(), mPassword.end(), '\0');
    // A newer instance that has taken the slot stays registered.
    if (mSingleton == this)
        mSingleton = nullptr;
}

namespace
{
const char* const kQuotaKey = "ContentQuotas";
}

cContentManager::cContentManager()
{
    cSingleton<cContentManager>::mSingleton = this;
    if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
    {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        // The size must match exactly; a missing or differently sized blob leaves the quotas as
        // they were initialised.
        if (config->getBlob(kQuotaKey, bytes, length) && length == sizeof(mQuotas))
            std::memcpy(mQuotas, bytes, sizeof(mQuotas));
    }
    // The listener is added only if the Dropbox client already exists, so create that first.
    if (cDropboxClient* dropbox = cSingleton<cDropboxClient>::mSingleton)
        dropbox->getLinkChangedEvent().addListener(fastdelegate::MakeDelegate(this, &cContentManager::onDropboxLink),
                                                   this);
}

cContentManager::~cContentManager()
{
    saveQuotas();
    if (cSingleton<cContentManager>::mSingleton == this)
        cSingleton<cContentManager>::mSingleton = nullptr;
}

void cContentManager::saveQuotas()
{
    // Without a config the quotas are silently not stored.
    if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
        config->setBlob(kQuotaKey, mQuotas, sizeof(mQuotas));
}
