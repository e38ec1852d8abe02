/*
 * Formats a message into a growable buffer and appends it to a text file, one prefixed line at a
 * time. SetFile must supply the path and buffer before Print does anything. Print formats and ends
 * the text with a newline, then LogDataPrint splits it into lines and writes them, opening and
 * closing the file around the write if so configured.
 */
#include "engine/pyro/CLog.h"

#include <cassert>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace Engine
{

CLog& CLog::Get()
{
    static CLog log;
    return log;
}

CLog::~CLog()
{
    CloseFile();
    std::free(m_pPath);
    std::free(m_pLogData);
}

void CLog::CloseFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
}

// Old state is dropped first, so a second call switches files. A null path leaves the buffer null,
// which is what Print tests.
void CLog::SetFile(const char* pPath, bool bReopenPerWrite, int32_t nCapacity)
{
    CloseFile();
    std::free(m_pPath);
    std::free(m_pLogData);
    m_pPath = nullptr;
    m_pLogData = nullptr;
    m_nLogDataSize = 0;
    m_bReopenPerWrite = bReopenPerWrite;
    if (!pPath)
        return;
    m_pPath = strdup(pPath);
    // The minimum keeps the size above the two bytes Print holds back, and gives doubling
    // something to start from.
    m_nLogDataSize = nCapacity < 16 ? 16 : nCapacity;
    m_pLogData = static_cast<char*>(std::malloc(size_t(m_nLogDataSize)));
    if (!m_pPath || !m_pLogData)
        throw std::bad_alloc();
    if (!m_bReopenPerWrite)
        m_pFile = std::fopen(m_pPath, "at");
}

void CLog::LogDataResize()
{
    assert(m_pLogData);
    char* data = static_cast<char*>(std::realloc(m_pLogData, size_t(m_nLogDataSize) * 2));
    if (!data)
        throw std::bad_alloc();
    m_pLogData = data;
    m_nLogDataSize *= 2;
}

void CLog::Print(const char* pFormat, ...)
{
    if (m_bDisabled || !m_pLogData)
        return;
    // The text and its "\n" must fit with the terminator. This C library reports a cut text by the
    // length it needed rather than -1, so both answers grow the buffer.
    for (;;)
    {
        va_list args;
        va_start(args, pFormat);
        const int written = std::vsnprintf(m_pLogData, size_t(m_nLogDataSize - 2), pFormat, args);
        va_end(args);
        // A negative result may be a format error that no buffer size cures, so growing stops past
        // 16 MiB and the message is dropped.
        if (written < 0 && m_nLogDataSize > (1 << 24))
            return;
        if (written >= 0 && written < m_nLogDataSize - 2)
        {
            // With 16 bytes, at most 13 characters are accepted; the newline and terminator then
            // end at index 14.
            std::strcpy(m_pLogData + written, "\n");
            break;
        }
        LogDataResize();
    }
    LogDataPrint(true);
}

void CLog::LogDataPrint(bool bStamp)
{
    assert(m_pLogData);
    if (m_bReopenPerWrite && !m_pFile && m_pPath)
        m_pFile = std::fopen(m_pPath, "at");
    if (!m_pFile)
        return;

    char stamp[32] = "";
    if (bStamp)
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::snprintf(stamp, sizeof(stamp), "[%02d:%02d:%02d] ", local.tm_hour, local.tm_min, local.tm_sec);
    }
    auto writePrefix = [&] {
        if (!bStamp)
            return;
        std::fputs(stamp, m_pFile);
        for (int32_t i = 0; i < m_nIndentation; ++i)
            std::fputs("    ", m_pFile);
    };

    const char* line = m_pLogData;
    // Stops at a newline that ends the text, so no empty prefixed line follows: "a\nb\n" gives two
    // lines, the second written after the loop.
    for (const char* end = std::strchr(line, '\n'); end && end[1] != 0; end = std::strchr(line, '\n'))
    {
        writePrefix();
        std::fwrite(line, 1, size_t(end - line) + 1, m_pFile);
        line = end + 1;
    }
    writePrefix();
    std::fputs(line, m_pFile);

    if (m_bReopenPerWrite)
        CloseFile();
    else
        std::fflush(m_pFile);
}

} // namespace Engine
