#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// A thin recording layer over the GL entry points the render device uses: this test program
// defines those functions itself, records each call as text while a Recording exists and
// forwards it to the driver. glGetString answers can be replaced to play other drivers.
namespace gl_recorder
{

inline void appendArg(std::ostringstream& out, float value)
{
    out << value;
}
inline void appendArg(std::ostringstream& out, const void* value)
{
    out << reinterpret_cast<uintptr_t>(value);
}
template <class T> void appendArg(std::ostringstream& out, T value)
{
    out << int64_t(value);
}

// The text of a call as recorded: call("glBindTexture", GL_TEXTURE_2D, 0) == "glBindTexture(3553, 0)".
template <class... A> std::string call(const char* name, A... args)
{
    std::ostringstream out;
    out << name << "(";
    const char* separator = "";
    ((out << separator, appendArg(out, args), separator = ", "), ...);
    out << ")";
    return out.str();
}

// The start of a call's text, to match calls by their first arguments:
// callStart("glTexImage2D", GL_TEXTURE_2D) matches every 2D image definition.
template <class... A> std::string callStart(const char* name, A... args)
{
    std::string text = call(name, args...);
    text.pop_back();
    return text;
}

void record(std::string text);

// Records every GL call made while it exists (one at a time).
class Recording
{
public:
    Recording();
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    const std::vector<std::string>& calls() const;
    // Calls whose text starts with prefix (a name such as "glBindTexture" or a whole call).
    size_t count(const std::string& prefix) const;
    // Index of the first call starting with prefix, or -1.
    int indexOf(const std::string& prefix) const;
    void clear();
};

// While set, glGetString(name) answers text (GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS).
class StringOverride
{
public:
    StringOverride(unsigned name, std::string text);
    ~StringOverride();
    StringOverride(const StringOverride&) = delete;
    StringOverride& operator=(const StringOverride&) = delete;

private:
    unsigned mName;
};

// The driver's own answer to glGetString, ignoring overrides.
std::string driverString(unsigned name);

} // namespace gl_recorder
