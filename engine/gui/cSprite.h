#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"

#include <string>

namespace Tesk
{

// The set-up of every widget that draws an image: the widget's material (not forced), the image on
// texture unit 0 and the colour (r, g, b, opacity).
void beginImageDraw(cGuiRenderer* renderer, const cWidget& widget, cImage* image);
// One rectangle from (x0, y0) at the bottom-left to (x1, y1) at the top-right as a triangle strip
// of 2D positions and texture coordinates: (u0, v0) at the bottom-left, (u1, v1) at the top-right.
void drawImageRect(cGuiRenderer* renderer, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                   float v1);

// A widget that draws a whole image at the image's logical size from its bottom-left corner,
// whatever its content size (which only hit tests and layouts read). Passive: not Active, anchor
// (0.5, 0.5). Registered as "cSprite" with the property ImageFilename. Main thread only.
class cSprite : public cWidget
{
public:
    cSprite();
    // The image through the GUI manager (a missing one is reported there).
    explicit cSprite(const char* imageFile);
    explicit cSprite(cImage* image);

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cSprite(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;

    // Keeps the image; a non-null one also sets the content size to its logical size.
    void setImage(cImage* image);
    cImage* getImage() const { return mImage.get(); }
    // Loads the image through the GUI manager, then setImage. setImageFile is the same call.
    void setImageFilename(const char* name);
    void setImageFile(const char* name) { setImageFilename(name); }
    // The image resource's name; empty without image.
    std::string getImageFilename() const;

private:
    static sClassInfo* sClass;

    cSmartPtr<cImage> mImage;
};

// A widget that draws one tile of an image cut into a grid of equal tiles: animation frames or
// strips of labels. The tile size is in the image's logical units and is also the content size;
// tiles are counted row by row from the top-left. GUI actions animate the frames through the
// properties TileIndex and TileIndexScalar. Passive: not Active, anchor (0.5, 0.5). Registered as
// "cAnimSprite". Main thread only.
class cAnimSprite : public cWidget
{
public:
    // No image, tile size (1, 1).
    cAnimSprite();
    cAnimSprite(const char* imageFile, const sGuiVec2& tileSize);

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cAnimSprite(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;

    // Loads and keeps the image; the content size stays.
    void setImageFilename(const char* name);
    std::string getImageFilename() const;
    cImage* getImage() const { return mImage.get(); }
    // Stores the tile size and makes it the content size.
    void setTileSize(const sGuiVec2& size);
    const sGuiVec2& getTileSize() const { return mTileSize; }
    // Column and row (whole numbers) wrapped into the grid; a negative index keeps its sign, as the
    // truncating remainder does.
    void setTileIndex(const sGuiVec2& index);
    const sGuiVec2& getTileIndex() const { return mTileIndex; }
    // The tile counted row by row; (0, 0) while the grid has no whole tile in a row.
    void setTileIndexScalar(float index);
    float getTileIndexScalar() const;
    // Logical units added to the tile's place in the image.
    void setUVOffset(const sGuiVec2& offset) { mUVOffset = offset; }
    const sGuiVec2& getUVOffset() const { return mUVOffset; }

    // Tiles per row and per column, rounded to the nearest whole number; 0 without an image or
    // with a tile size of 0 or less.
    int getTilesPerRow() const;
    int getTilesPerColumn() const;

private:
    static sClassInfo* sClass;

    cSmartPtr<cImage> mImage;
    sGuiVec2 mTileSize{1.0f, 1.0f};
    sGuiVec2 mTileIndex;
    sGuiVec2 mUVOffset;
};

} // namespace Tesk
