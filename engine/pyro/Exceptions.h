#pragma once

#include "engine/pyro/CStringBase.h"

#include <cstdint>
#include <exception>
#include <string>

// The particle library is the one part of the program that throws. Everything it throws is one of
// these three classes, by value; its callers catch them at their load calls.

namespace Engine
{

// A failure of the base layer (a short read or write through an archive, a bad file window).
class CException
{
public:
    CException(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));

    const char* GetMessage() const { return m_Message; }

private:
    CStringBase m_Message;
};

} // namespace Engine

namespace PyroParticles
{

// A failure of the particle library: bad effect data, a missing emitter, a version mismatch.
class CPyroException
{
public:
    CPyroException(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
    CPyroException(const CPyroException& other);
    CPyroException& operator=(const CPyroException& other);
    virtual ~CPyroException();

    const char* GetMessage() const { return m_pMessage; }

private:
    char* m_pMessage = nullptr;
};

namespace PyroGraphics
{

// A graphics device call that failed: its negative result code and a fixed message.
class CPyroGraphicsException : public CPyroException
{
public:
    CPyroGraphicsException(int32_t nCode, const char* pMessage) : CPyroException("%s", pMessage), m_nCode(nCode) {}

    int32_t GetCode() const { return m_nCode; }

private:
    int32_t m_nCode;
};

} // namespace PyroGraphics

// Runs fn, turning whatever the library throws (its own classes and the allocator's std::bad_alloc)
// into a message for the caller's log. Returns whether fn ran through.
template <class Fn> bool CatchPyroErrors(std::string& error, Fn&& fn)
{
    try
    {
        fn();
        return true;
    }
    catch (const CPyroException& e)
    {
        error = e.GetMessage();
    }
    catch (const Engine::CException& e)
    {
        error = e.GetMessage();
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    catch (...)
    {
        error = "unknown failure";
    }
    return false;
}

} // namespace PyroParticles
