#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/horde3d/Horde3D.h"

#include <vector>

namespace Tesk
{

class cRenderNode;

// The render scene of one game world: the root under which its nodes are made and the list of
// its node wrappers, none of which outlives it (the destructor deletes those still alive).
// Reference-counted, held by its game world. Main thread only.
class cRenderWorld : public cSmartPtrBase
{
public:
    cRenderWorld() = default;
    ~cRenderWorld() override;

    H3DNodeId getRoot() const { return mRoot; }
    // Called by the node wrappers' constructor and destructor.
    void addNode(cRenderNode* node);
    // The first occurrence; the rest keep their order.
    void removeNode(cRenderNode* node);
    const std::vector<cRenderNode*>& getNodes() const { return mNodes; }

private:
    std::vector<cRenderNode*> mNodes;
    H3DNodeId mRoot = H3DRootNode;
};

} // namespace Tesk
