#pragma once

#include "engine/gui/cWidget.h"

namespace Tesk
{

class cRenderNodeCamera;

// Puts the 3D picture of a camera into the GUI's draw order: its draw has the camera render its
// scene through its own pipeline and viewport, then restores the GUI renderer's state, so the
// widgets drawn after it (higher z) lie over the scene and those drawn before it are covered. The
// widget's transform, size and colour do not touch the picture. A hidden viewport renders nothing.
// The world that owns the camera keeps it alive while the widget exists; the widget starts without
// input (the world turns Active on and handles the events nothing above consumed). Anchor (0.5,
// 0.5). Main thread only.
class cViewport3D : public cWidget
{
public:
    explicit cViewport3D(cRenderNodeCamera* camera);

    // Nothing without a camera. With debug flag bit 1 the colour buffer is cleared to (0, 0, 0, 0)
    // instead.
    void draw(cGuiRenderer* renderer) override;

    cRenderNodeCamera* getCamera() const { return mCamera; }

private:
    cRenderNodeCamera* mCamera;
};

} // namespace Tesk
