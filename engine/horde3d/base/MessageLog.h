#pragma once

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <string>

namespace Horde3D
{

struct LogMessage
{
    std::string text;
    int level = 0;    // 1 error, 2 warning, 3 information, 4 debug information
    float time = 0.f; // seconds since the queue was created
};

// The renderer's first-in first-out message queue, popped by h3dPopMessage. The engine's render
// root copies the errors (level 1) into the engine log once a frame. Main thread only.
class MessageLog
{
public:
    MessageLog();

    // Queue one printf-formatted message (cut at 2047 characters) unless its level is above the
    // maximum level. A queue one short of its capacity takes "Message queue is full" (level 2)
    // instead, a full queue drops the message.
    void writeError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Removes the oldest message into msg; false when the queue is empty.
    bool popMessage(LogMessage& msg);

    size_t getNumMessages() const { return _messages.size(); }
    int getMaxLevel() const { return _maxLevel; }
    void setMaxLevel(int level) { _maxLevel = level; }
    // An already longer queue is not trimmed; it only stops growing.
    void setCapacity(int capacity) { _capacity = capacity; }

private:
    void pushMessage(int level, const char* format, va_list args);

    std::deque<LogMessage> _messages;
    std::chrono::steady_clock::time_point _created;
    int _maxLevel = 4;
    int _capacity = 512;
};

// Reports a misuse of the call layer (invalid handle, pointer or parameter): queues message
// followed directly by the call's name (either may be null) as an error, so that it reaches the
// engine log.
void reportApiError(const char* message, const char* callName = nullptr);

} // namespace Horde3D
