#pragma once

#include "engine/platform/shell/CCDirector.h"

#include <vector>

namespace shell_test
{

// Everything queued in the shared director, oldest first; the queue is left empty.
inline std::vector<cocos2d::sInputEvent> drainInput()
{
    std::vector<cocos2d::sInputEvent> out;
    cocos2d::sInputEvent e;
    while (cocos2d::CCDirector::sharedDirector()->popInputEvent(e))
        out.push_back(e);
    return out;
}

inline std::vector<int> types(const std::vector<cocos2d::sInputEvent>& events)
{
    std::vector<int> out;
    for (const auto& e : events)
        out.push_back(e.type);
    return out;
}

} // namespace shell_test
