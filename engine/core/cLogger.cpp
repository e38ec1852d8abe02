#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace Tesk
{

namespace
{
// Observers are rare (tests, tools); the mutex is taken only while one is installed.
std::atomic<bool> gHasObserver{false};
std::mutex gObserverMutex;
LogObserver gObserver = nullptr;
void* gObserverUser = nullptr;
} // namespace

void setLogObserver(LogObserver observer, void* user)
{
    std::lock_guard<std::mutex> lock(gObserverMutex);
    gObserver = observer;
    gObserverUser = user;
    gHasObserver.store(observer != nullptr);
}

void logMessage(int level, const char* format, ...)
{
    constexpr size_t kSize = 4096;
    char buffer[kSize + 1]; // one more byte for the newline
    std::memset(buffer, 0, sizeof(buffer));

    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, kSize, format, args);
    va_end(args);
    if (written < 0)
        std::snprintf(buffer, kSize, "%s", "Error Log message is too long...");

    if ((level & kLogPrintMask) == 0)
        return;

    size_t len = std::strlen(buffer);
    buffer[len] = '\n';
    std::fwrite(buffer, 1, len + 1, stdout); // stdio locks the stream for the whole call
    std::fflush(stdout);

    if (gHasObserver.load())
    {
        buffer[len] = '\0';
        std::lock_guard<std::mutex> lock(gObserverMutex);
        if (gObserver)
            gObserver(level, buffer, gObserverUser);
    }
}

cLogger::cLogger()
{
    cSingleton<cLogger>::mSingleton = this;
    mFile = std::fopen("Engine.log", "wt");
}

cLogger::~cLogger()
{
    if (mFile)
        std::fclose(mFile);
    cSingleton<cLogger>::mSingleton = nullptr;
}

} // namespace Tesk
