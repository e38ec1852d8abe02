#pragma once

#include <cstdio>

namespace Tesk
{

// Level bits of logMessage. A line is printed when the level has any of the bits in kLogPrintMask.
enum : int
{
    kLogWarning = 4, // missing files, unsupported data
    kLogError = 32,  // broken assumptions, misuse, calls from the wrong thread
    kLogInfo = 64,   // notices
    kLogPrintMask = 0x64,
};

// Formats one line (printf rules, at most 4095 characters, longer text is cut) and writes it with
// a newline to standard output when the level has a printable bit. Callable from any thread and
// before any service exists; a line is written with one output call, so lines never interleave.
void logMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Observer of every printed line (level, text without newline), for tests and tools.
// Called on the logging thread, after the line was written. Pass nullptr to remove.
using LogObserver = void (*)(int level, const char* line, void* user);
void setLogObserver(LogObserver observer, void* user);

// Engine service: owns the "Engine.log" file handle, opened at construction ("wt") and closed at
// destruction. Log lines go to standard output, not to this file.
class cLogger
{
public:
    cLogger();
    ~cLogger();
    cLogger(const cLogger&) = delete;
    cLogger& operator=(const cLogger&) = delete;

    bool hasFile() const { return mFile != nullptr; }

private:
    std::FILE* mFile = nullptr;
};

} // namespace Tesk
