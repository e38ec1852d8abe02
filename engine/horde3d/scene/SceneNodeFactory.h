#pragma once

namespace Horde3D
{

class SceneNode;
class ModelNodeBaseTpl;

// A model, mesh or joint node built from its template; null for any other template type.
SceneNode* createNodeFromTemplate(const ModelNodeBaseTpl& tpl);

} // namespace Horde3D
