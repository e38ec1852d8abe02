/*
 * Removes one listener by delegate equality, and returns right after erasing because that
 * invalidates the iterator.
 */
#include "engine/root/cFileMonitor.h"

namespace Tesk
{

void cFileMonitor::removeListener(const tListener& listener)
{
    for (auto it = mListeners.begin(); it != mListeners.end(); ++it)
    {
        if (*it == listener)
        {
            mListeners.erase(it);
            return;
        }
    }
}

} // namespace Tesk
