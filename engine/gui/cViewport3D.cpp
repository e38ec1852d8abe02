#include "engine/gui/cViewport3D.h"

#include "engine/gui/cGuiRenderer.h"
#include "engine/render/cRenderNode.h"

namespace Tesk
{

cViewport3D::cViewport3D(cRenderNodeCamera* camera) : mCamera(camera)
{
    setAnchorPoint({0.5f, 0.5f});
    setActive(false);
}

void cViewport3D::draw(cGuiRenderer* renderer)
{
    if (!mCamera)
        return;
    if (renderer->getDebugFlags() & 2)
    {
        renderer->clear(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    mCamera->render();
    // The 3D renderer left its own viewport, program, blending and buffers behind.
    renderer->restoreState();
}

} // namespace Tesk
