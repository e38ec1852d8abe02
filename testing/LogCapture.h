/*
 * Records log output for a test: the constructor registers a static callback with the logger, the
 * callback appends each line under a mutex, and the destructor unregisters it. The queries work on
 * the copy that lines() takes, so a test may ask while other threads still log.
 */
#pragma once

#include "engine/core/cLogger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{

// Collects every printed log line while it exists (one at a time). Thread-safe.
class LogCapture
{
public:
    LogCapture() { Tesk::setLogObserver(&LogCapture::observe, this); }
    ~LogCapture() { Tesk::setLogObserver(nullptr, nullptr); }
    // The logger holds this object's address, so a copy would collect nothing, and its destructor
    // would cut the original off.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Line
    {
        int level;
        std::string text;
    };

    std::vector<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Line& l : lines())
            out.push_back(l.text);
        return out;
    }
    // How many lines equal the text exactly.
    size_t count(const std::string& text) const
    {
        // One named copy, because begin() and end() of two separate lines() calls would belong to
        // different vectors.
        auto all = lines();
        return size_t(std::count_if(all.begin(), all.end(), [&](const Line& l) { return l.text == text; }));
    }
    // Whether any line contains the fragment.
    bool contains(const std::string& fragment) const
    {
        for (const Line& l : lines())
            if (l.text.find(fragment) != std::string::npos)
                return true;
        return false;
    }
    bool empty() const { return lines().empty(); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    static void observe(int level, const char* line, void* user)
    {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> lock(self->mMutex);
        // The text is copied into a std::string, so the pointer only has to last for the call.
        self->mLines.push_back({level, line});
    }

    mutable std::mutex mMutex;
    std::vector<Line> mLines;
};

} // namespace testing_support
