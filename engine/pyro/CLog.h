#pragma once

#include <cstdint>
#include <cstdio>

namespace Engine
{

// The particle library's own log, one per process. It writes only once it has a file name and a
// text buffer (SetFile); until then, which is how the program runs it, its lines are dropped.
// Every line starts with the local time "[hh:mm:ss] " and four blanks per indentation level.
class CLog
{
public:
    static CLog& Get();

    CLog() = default;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;
    ~CLog();

    // Starts logging to pPath with a text buffer of nCapacity bytes; bReopenPerWrite opens the
    // file for appending around each write instead of keeping it open. A null path stops logging.
    void SetFile(const char* pPath, bool bReopenPerWrite, int32_t nCapacity = 1024);
    void SetIndentation(int32_t nIndentation) { m_nIndentation = nIndentation; }
    void SetDisabled(bool bDisabled) { m_bDisabled = bDisabled; }

    void Print(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
    // Writes the buffer's text, each line with the stamp prefix when bStamp is set.
    void LogDataPrint(bool bStamp);

private:
    void LogDataResize();
    void CloseFile();

    bool m_bReopenPerWrite = false;
    FILE* m_pFile = nullptr;
    char* m_pPath = nullptr;
    int32_t m_nIndentation = 0;
    bool m_bDisabled = false;
    char* m_pLogData = nullptr;
    int32_t m_nLogDataSize = 0;
};

} // namespace Engine
