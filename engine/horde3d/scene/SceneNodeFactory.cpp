/*
 * Maps a template's type number to the class of node built on the heap, which the caller then
 * owns.
 */
#include "engine/horde3d/scene/SceneNodeFactory.h"

#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/scene/MeshNode.h"
#include "engine/horde3d/scene/ModelNode.h"

namespace Horde3D
{

SceneNode* createNodeFromTemplate(const ModelNodeBaseTpl& tpl)
{
    switch (tpl.type)
    {
    case H3DNodeTypes::Model:
        // The casts check nothing, so type must agree with the template's real class.
        return new ModelNode(static_cast<const ModelNodeTpl&>(tpl));
    case H3DNodeTypes::Mesh:
        return new MeshNode(static_cast<const MeshNodeTpl&>(tpl));
    case H3DNodeTypes::Joint:
        return new JointNode(static_cast<const JointNodeTpl&>(tpl));
    default:
        return nullptr;
    }
}

} // namespace Horde3D
