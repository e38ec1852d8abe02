/*
 * Formats the messages of the exception classes and manages the memory behind CPyroException. Both
 * constructors format through a CStringBase, but CPyroException then keeps its own new[] copy, so
 * every exception object owns its text and can outlive the one it was copied from.
 */
#include "engine/pyro/Exceptions.h"

#include <cstdarg>
#include <cstring>

namespace Engine
{

CException::CException(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    m_Message.FormatV(pFormat, args);
    va_end(args);
}

} // namespace Engine

namespace PyroParticles
{

namespace
{
char* copyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

CPyroException::CPyroException(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    Engine::CStringBase text;
    text.FormatV(pFormat, args);
    va_end(args);
    m_pMessage = copyText(text);
}

CPyroException::CPyroException(const CPyroException& other) : m_pMessage(copyText(other.m_pMessage)) {}

CPyroException& CPyroException::operator=(const CPyroException& other)
{
    if (this != &other)
    {
        // Copied before the old text is deleted, so a failed allocation leaves this message
        // intact.
        char* copy = copyText(other.m_pMessage);
        delete[] m_pMessage;
        m_pMessage = copy;
    }
    return *this;
}

CPyroException::~CPyroException()
{
    delete[] m_pMessage;
}

} // namespace PyroParticles
