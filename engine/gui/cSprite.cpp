/*
 * Draws images as textured rectangles, whole for cSprite and one grid tile at a time for
 * cAnimSprite. Both keep the image through a smart pointer, set the render state with
 * beginImageDraw and pass the corners to drawImageRect. cSprite takes its content size from the
 * image, while cAnimSprite takes it from the tile size. The animated sprite's index setters reduce
 * either form of index to one column and row, which draw turns into texture coordinates. The grid
 * is worked out from the current image and tile size on each call, so both should be in place
 * before an index is set.
 */
#include "engine/gui/cSprite.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"

#include <algorithm>
#include <cmath>

namespace Tesk
{

sClassInfo* cSprite::sClass = nullptr;
sClassInfo* cAnimSprite::sClass = nullptr;

namespace
{

// The image of that name through the GUI manager (reported there when it cannot be loaded).
cImage* loadImage(const char* name)
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    return gui ? gui->loadImage(name) : nullptr;
}

// A whole number from a float of any size: truncated, within +-2^30 (NaN gives 0), so the grid
// arithmetic never converts an out-of-range float.
int wholeNumber(float value)
{
    if (!(value == value))
        return 0;
    const float limit = 1073741824.0f;
    return int(std::fmax(-limit, std::fmin(limit, value)));
}

// Tiles of `tile` units that fit `extent`, rounded; 0 for a tile of 0 or less (or not a number).
int tilesAcross(float extent, float tile)
{
    if (!(tile > 0.0f))
        return 0;
    // Rounding absorbs a small mismatch between image and tile: 100 / 33 = 3.03 gives 3, and 98 /
    // 33 = 2.97 also gives 3. A tile more than twice the extent gives 0.
    return std::max(0, wholeNumber(std::floor(extent / tile + 0.5f)));
}

} // namespace

void beginImageDraw(cGuiRenderer* renderer, const cWidget& widget, cImage* image)
{
    renderer->setMaterial(widget.getMaterial(), false);
    renderer->bindTexture(0, image);
    const sGuiColor3f& color = widget.getColor();
    renderer->setColor(color.r, color.g, color.b, widget.getOpacity());
}

void drawImageRect(cGuiRenderer* renderer, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                   float v1)
{
    // Bottom-left, bottom-right, top-left, top-right.
    const float vertices[16] = {x0, y0, u0, v0, x1, y0, u1, v0, x0, y1, u0, v1, x1, y1, u1, v1};
    renderer->draw(eGuiPrimitive::TriangleStrip, vertices, 4,
                   eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0);
}

cSprite::cSprite()
{
    setAnchorPoint({0.5f, 0.5f});
    // cScrollArea::dispatchEvent passes over children that are not Active, so a sprite placed
    // there lets touches through to the other children.
    setActive(false);
}

cSprite::cSprite(const char* imageFile) : cSprite()
{
    setImageFilename(imageFile);
}

cSprite::cSprite(cImage* image) : cSprite()
{
    setImage(image);
}

void cSprite::registerClass()
{
    if (sClass)
        return;
    sClass = Tesk::registerClass("cSprite", "cWidget", &cSprite::newInstance);
    sClass->properties.push_back(new cProperty_string("ImageFilename", 64, "Group:Appearance;Desc:ImageFile",
                                                      &cSprite::getImageFilename, &cSprite::setImageFilename));
}

void cSprite::setImage(cImage* image)
{
    mImage = image;
    if (image)
        setContentSize({float(image->getWidth()), float(image->getHeight())});
}

void cSprite::setImageFilename(const char* name)
{
    setImage(loadImage(name));
}

std::string cSprite::getImageFilename() const
{
    return mImage ? mImage->getName() : std::string();
}

void cSprite::draw(cGuiRenderer* renderer)
{
    if (!mImage)
        return;
    beginImageDraw(renderer, *this, mImage.get());
    // The image's top row has v = 0, so the largest v goes to the bottom edge; the maximum u and v
    // bound the part of the texture that the image fills.
    drawImageRect(renderer, 0.0f, 0.0f, float(mImage->getWidth()), float(mImage->getHeight()), 0.0f, mImage->getMaxV(),
                  mImage->getMaxU(), 0.0f);
}

cAnimSprite::cAnimSprite()
{
    setAnchorPoint({0.5f, 0.5f});
    setActive(false);
}

cAnimSprite::cAnimSprite(const char* imageFile, const sGuiVec2& tileSize) : cAnimSprite()
{
    mImage = loadImage(imageFile);
    setTileSize(tileSize);
}

void cAnimSprite::registerClass()
{
    if (sClass)
        return;
    sClass = Tesk::registerClass("cAnimSprite", "cWidget", &cAnimSprite::newInstance);
    // TileIndex and TileIndexScalar set the same mTileIndex, so the one written last decides the
    // tile.
    std::vector<cProperty*>& p = sClass->properties;
    p.push_back(new cProperty_string("ImageFilename", 64, "Group:Appearance;Desc:ImageFile",
                                     &cAnimSprite::getImageFilename, &cAnimSprite::setImageFilename));
    p.push_back(new cProperty_sGuiVec2("TileIndex", 0, "Group:Animation;Desc:Index of the current tile",
                                       &cAnimSprite::getTileIndex, &cAnimSprite::setTileIndex));
    p.push_back(new cProperty_float("TileIndexScalar", 0, "Group:Animation;Desc:Index of the current tile",
                                    &cAnimSprite::getTileIndexScalar, &cAnimSprite::setTileIndexScalar));
    p.push_back(new cProperty_sGuiVec2("UVOffset", 0, "Group:Animation;Desc:UV of the current tile",
                                       &cAnimSprite::getUVOffset, &cAnimSprite::setUVOffset));
    p.push_back(new cProperty_sGuiVec2("TileSize", 0, "", &cAnimSprite::getTileSize, &cAnimSprite::setTileSize));
}

void cAnimSprite::setImageFilename(const char* name)
{
    mImage = loadImage(name);
}

std::string cAnimSprite::getImageFilename() const
{
    return mImage ? mImage->getName() : std::string();
}

void cAnimSprite::setTileSize(const sGuiVec2& size)
{
    mTileSize = size;
    setContentSize(size);
}

int cAnimSprite::getTilesPerRow() const
{
    return mImage ? tilesAcross(float(mImage->getWidth()), mTileSize.x) : 0;
}

int cAnimSprite::getTilesPerColumn() const
{
    return mImage ? tilesAcross(float(mImage->getHeight()), mTileSize.y) : 0;
}

void cAnimSprite::setTileIndex(const sGuiVec2& index)
{
    // Wraps against the grid as it is now: with 4 columns 5.7 becomes 5 and then 1. Without an
    // image the count of 0 is raised to 1, which avoids a division by zero and turns every index
    // into (0, 0).
    const int column = wholeNumber(std::floor(index.x)) % std::max(1, getTilesPerRow());
    const int row = wholeNumber(std::floor(index.y)) % std::max(1, getTilesPerColumn());
    mTileIndex = {float(column), float(row)};
}

void cAnimSprite::setTileIndexScalar(float index)
{
    const int perRow = getTilesPerRow();
    // Truncation keeps a frame on show until the next whole number: with 4 tiles per row 6.9
    // becomes 6, column 2 of row 1. Unlike in setTileIndex the row is not wrapped.
    const int i = wholeNumber(index);
    mTileIndex = perRow > 0 ? sGuiVec2(float(i % perRow), float(i / perRow)) : sGuiVec2();
}

float cAnimSprite::getTileIndexScalar() const
{
    return mTileIndex.x + mTileIndex.y * float(getTilesPerRow());
}

void cAnimSprite::draw(cGuiRenderer* renderer)
{
    // An unloaded image has no texture size to divide by: nothing to show.
    if (!mImage || mImage->getTextureWidth() <= 0 || mImage->getTextureHeight() <= 0)
        return;
    beginImageDraw(renderer, *this, mImage.get());
    const float su = float(mImage->getScale()) / float(mImage->getTextureWidth());
    const float sv = float(mImage->getScale()) / float(mImage->getTextureHeight());
    // Logical units times su give texture coordinates: a tile 32 wide at scale 1 on a texture 256
    // wide puts column 3 at 96 / 256 = 0.375, and an offset of 8 adds 0.03125.
    const float left = mTileSize.x * su * mTileIndex.x + mUVOffset.x * su;
    const float top = mTileSize.y * sv * mTileIndex.y + mUVOffset.y * sv;
    drawImageRect(renderer, 0.0f, 0.0f, mTileSize.x, mTileSize.y, left, top + mTileSize.y * sv, left + mTileSize.x * su,
                  top);
}

} // namespace Tesk
