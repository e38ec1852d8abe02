#include "engine/render/cRenderWorld.h"

#include "engine/render/cRenderNode.h"

#include <algorithm>

namespace Tesk
{

cRenderWorld::~cRenderWorld()
{
    // Each wrapper's destructor removes its node and takes itself out of the list.
    while (!mNodes.empty())
        delete mNodes.back();
}

void cRenderWorld::addNode(cRenderNode* node)
{
    mNodes.push_back(node);
}

void cRenderWorld::removeNode(cRenderNode* node)
{
    auto it = std::find(mNodes.begin(), mNodes.end(), node);
    if (it != mNodes.end())
        mNodes.erase(it);
}

} // namespace Tesk
