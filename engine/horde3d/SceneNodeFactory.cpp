/*
 * Answers every node template with null, so callers must handle getting no node.
 */
#include "engine/horde3d/SceneNodeFactory.h"

#include "engine/horde3d/SceneNode.h"

namespace Horde3D
{

SceneNode* createNodeFromTemplate(const ModelNodeBaseTpl& tpl)
{
    (void)tpl;
    return nullptr;
}

} // namespace Horde3D
