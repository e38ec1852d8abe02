#include "engine/horde3d/base/MessageLog.h"

#include "engine/horde3d/Modules.h"

#include <cstdarg>
#include <cstdio>

namespace Horde3D
{

MessageLog::MessageLog() : _created(std::chrono::steady_clock::now()) {}

void MessageLog::pushMessage(int level, const char* format, va_list args)
{
    if (level > _maxLevel)
        return;

    char text[2048];
    if (std::vsnprintf(text, sizeof(text), format, args) < 0)
        text[0] = '\0';

    std::chrono::duration<float> age = std::chrono::steady_clock::now() - _created;
    // The last free place is kept for the notice, so a flood shows up in the queue itself.
    int64_t count = int64_t(_messages.size());
    if (count < int64_t(_capacity) - 1)
        _messages.push_back({text, level, age.count()});
    else if (count == int64_t(_capacity) - 1)
        _messages.push_back({"Message queue is full", 2, age.count()});
}

#define HORDE3D_WRITER(name, level)                                                                                    \
    void MessageLog::name(const char* format, ...)                                                                     \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        pushMessage(level, format, args);                                                                              \
        va_end(args);                                                                                                  \
    }

HORDE3D_WRITER(writeError, 1)
HORDE3D_WRITER(writeWarning, 2)
HORDE3D_WRITER(writeInfo, 3)
HORDE3D_WRITER(writeDebug, 4)

#undef HORDE3D_WRITER

bool MessageLog::popMessage(LogMessage& msg)
{
    if (_messages.empty())
        return false;
    msg = std::move(_messages.front());
    _messages.pop_front();
    return true;
}

void reportApiError(const char* message, const char* callName)
{
    // Errors, not debug information: the render root forwards only errors to the engine log,
    // and a misused call must be seen there.
    Modules::messageLog().writeError("%s%s", message ? message : "", callName ? callName : "");
}

} // namespace Horde3D
