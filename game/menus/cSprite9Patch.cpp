/*
 * Draws one image as a panel of any size by splitting it into a grid of three by three cells. The
 * constructor loads the image and sets the size; draw works out the grid afresh from the current
 * content size, so a resized panel needs no other update.
 */
#include "game/menus/cSprite9Patch.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/gui/cSprite.h"

#include <algorithm>

// Without a GUI manager the image stays null and draw does nothing.
cSprite9Patch::cSprite9Patch(const char* imageFile, const Tesk::sGuiVec2& size)
{
    if (Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton)
        mImage = gui->loadImage(imageFile);
    setContentSize(size);
    setAnchorPoint({0.5f, 0.5f});
    setActive(false);
}

void cSprite9Patch::draw(Tesk::cGuiRenderer* renderer)
{
    if (!mImage)
        return;
    if (mImage->getMaxU() != 1.0f || mImage->getMaxV() != 1.0f)
        Tesk::logMessage(Tesk::kLogError, "unsupported image uv info");
    Tesk::beginImageDraw(renderer, *this, mImage.get());

    const Tesk::sGuiVec2& size = getContentSize();
    // Corners are half the image, or half the panel if that is smaller. A 64 wide image on a 200
    // wide panel gives columns at 0, 32, 168 and 200; on a 40 wide panel 0, 20, 20 and 40, so the
    // middle column vanishes and the corners never overlap.
    const float cx = std::min(size.x, float(mImage->getWidth())) / 2.0f;
    const float cy = std::min(size.y, float(mImage->getHeight())) / 2.0f;
    const float xs[4] = {0.0f, cx, size.x - cx, size.x};
    const float ys[4] = {0.0f, cy, size.y - cy, size.y};
    // v counts down from the image's top.
    const float us[4] = {0.0f, 0.5f, 0.5f, 1.0f};
    const float vs[4] = {1.0f, 0.5f, 0.5f, 0.0f};
    // Nine cells of six vertices with four floats each: x, y, u, v, in the order the vertex format
    // below names.
    float vertices[54 * 4];
    float* out = vertices;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // Two triangles: bottom-left, bottom-right, top-left; top-left, bottom-right, top-right.
            const int corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
            for (const auto& c : corners)
            {
                *out++ = xs[column + c[0]];
                *out++ = ys[row + c[1]];
                *out++ = us[column + c[0]];
                *out++ = vs[row + c[1]];
            }
        }
    }
    renderer->draw(Tesk::eGuiPrimitive::Triangles, vertices, 54,
                   Tesk::eGuiVertexFormat::Position2D | Tesk::eGuiVertexFormat::TexCoord0);
}
