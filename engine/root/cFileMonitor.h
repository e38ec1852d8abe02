#pragma once

#include "engine/core/FastDelegate.h"

#include <vector>

namespace Tesk
{

// Listeners for changed game files. Nothing is watched on this platform: poll reports no change,
// so the listeners are never called. Main thread only.
class cFileMonitor
{
public:
    using tListener = fastdelegate::FastDelegate1<const char*, void>;

    // The root path of the watched files (not kept).
    explicit cFileMonitor(const char* rootPath) {}

    void addListener(const tListener& listener) { mListeners.push_back(listener); }
    // Removes the first listener equal to the given one; the others keep their order.
    void removeListener(const tListener& listener);
    // The number of changed files since the last poll: always 0 here.
    int poll() { return 0; }
    size_t getListenerCount() const { return mListeners.size(); }

private:
    std::vector<tListener> mListeners;
};

} // namespace Tesk
