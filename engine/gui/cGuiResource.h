#pragma once

#include "engine/core/cSmartPtr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{

// Resource types of the GUI; also the index of each type's folder in the GUI manager.
struct eGuiResourceType
{
    enum Enum : int32_t
    {
        Image = 0,
        Font = 1, // asked for only: the manager resolves it by extension to FixedFont or BitmapFont
        FixedFont = 2,
        BitmapFont = 3,
        Material = 4,
        Particle = 5,
        Count = 7, // folder slots
    };
};

// A named GUI resource (image, font, material, 2D particle effect), created unloaded and filled by
// the GUI's resource loader. Reference-counted: the GUI manager's map holds one reference, widgets
// hold the others; it is deleted at once when the last goes. Main thread only.
class cGuiResource : public cSmartPtrBase
{
public:
    cGuiResource(const char* name, int32_t type) : mType(type), mName(name ? name : "") {}

    // Fills the resource from file data; true when it is usable afterwards.
    virtual bool load(const void* data, size_t size) = 0;
    // Frees what load made; the resource can be loaded again.
    virtual bool unload() = 0;
    // Recreates GPU objects after the graphics context was lost.
    virtual bool restore() { return true; }

    int32_t getType() const { return mType; }
    const std::string& getName() const { return mName; }
    bool isLoaded() const { return mLoaded; }

protected:
    void setLoaded(bool loaded) { mLoaded = loaded; }

private:
    int32_t mType;
    std::string mName;
    bool mLoaded = false;
};

// Fills resources from storage; the resource's loaded flag tells the outcome.
class cGuiResourceLoader
{
public:
    virtual ~cGuiResourceLoader() = default;
    virtual void load(cGuiResource* resource) = 0;
};

// An image of the GUI. This base keeps its pixels in memory (when asked to), knows its sizes and
// decodes image files; the renderer's image adds the texture. Images made from pixels at run time
// (thumbnails, the white image) go through createFromPixels.
class cImage : public cGuiResource
{
public:
    static constexpr int32_t kFormatRGBA8 = 1;

    explicit cImage(const char* name);

    // Decodes PNG or JPEG data (anything stb_image reads) to RGBA8 and creates the image from it.
    // The size is read before decoding: files over 16384 pixels a side or 2^24 pixels in all are
    // refused like undecodable ones ("Invalid or missing image file: %s").
    bool load(const void* data, size_t size) override;
    bool unload() override;

    // 0 nearest, otherwise linear. New images take the class-wide default.
    virtual void setFilter(int32_t minFilter, int32_t magFilter);
    // true repeats, false clamps to the edge.
    virtual void setWrap(bool s, bool t);
    // RGBA8 pixels, rows top down, `bytes` = width * height * 4. Fails (and logs) when already
    // loaded, for another format, for sizes below 1, for too few bytes or when the texture cannot
    // be made.
    virtual bool createFromPixels(const void* pixels, size_t bytes, int32_t width, int32_t height, int32_t format);
    // Keep a copy of the pixels (for getPixels and re-uploads); off frees the copy.
    virtual void setKeepPixels(bool keep);
    // The kept pixels, or null.
    virtual const uint8_t* getPixels() const { return mPixels.empty() ? nullptr : mPixels.data(); }
    // The kept pixels to change in place before updateFromPixels, or null.
    uint8_t* editPixels() { return mPixels.empty() ? nullptr : mPixels.data(); }
    // Re-uploads the kept pixels; nothing to upload to in this base.
    virtual bool updateFromPixels() { return isLoaded(); }
    // 2 for an image read from a "_2x" file: its logical size is half its pixels. Set before
    // loading; refused (logged) on a loaded image.
    bool setScale(int32_t scale);

    static void setDefaultFilter(int32_t minFilter, int32_t magFilter);

    int32_t getTextureWidth() const { return mTextureWidth; }
    int32_t getTextureHeight() const { return mTextureHeight; }
    // Texture pixels divided by the scale.
    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    int32_t getScale() const { return mScale; }
    // The logical share of the texture, (1, 1) for every image the game makes.
    float getMaxU() const { return mMaxU; }
    float getMaxV() const { return mMaxV; }
    int32_t getFormat() const { return mFormat; }
    bool getKeepPixels() const { return mKeepPixels; }
    int32_t getMinFilter() const { return mMinFilter; }
    int32_t getMagFilter() const { return mMagFilter; }
    bool getWrapS() const { return mWrapS; }
    bool getWrapT() const { return mWrapT; }

protected:
    // Makes the texture of checked RGBA8 pixels; false (logged) when it cannot. The memory-only
    // base has nothing to make.
    virtual bool createTexture(const uint8_t* pixels, int32_t width, int32_t height) { return true; }

    int32_t mTextureWidth = 0;
    int32_t mTextureHeight = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mScale = 1;
    float mMaxU = 1.0f;
    float mMaxV = 1.0f;
    int32_t mMinFilter;
    int32_t mMagFilter;
    bool mWrapS = false;
    bool mWrapT = false;
    bool mKeepPixels = false;
    int32_t mFormat = 0;
    std::vector<uint8_t> mPixels;
};

// A GUI material: the shader program and blend mode widgets draw with. The renderer makes them.
class cGuiMaterial : public cGuiResource
{
public:
    explicit cGuiMaterial(const char* name) : cGuiResource(name, eGuiResourceType::Material) {}
};

// The material kind of shader programs; each renderer derives its own.
class cGuiShader : public cGuiMaterial
{
public:
    using cGuiMaterial::cGuiMaterial;
};

class cGuiRenderer;

// One vertex of a text quad: position in GUI units (y up) and texture coordinates.
struct sGuiFontVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// The font interface of text widgets; bitmap and fixed fonts implement it. Text is a byte string:
// each byte is one character id (0x01 and 0x02 are the coin and corn icons of the game's fonts), no
// multi-byte decoding. Widths are in GUI units. Main thread only.
class cFont : public cGuiResource
{
public:
    using cGuiResource::cGuiResource;

    // The pen advance over the first `length` bytes of `text`, kerning between them included; reads
    // no byte past them. 0 for a length of 0.
    virtual int32_t getTextWidth(const char* text, size_t length) const = 0;
    virtual int32_t getLineHeight() const = 0;
    // Extra space between two lines.
    virtual int32_t getRowSpacing() const = 0;
    // How many leading bytes of the NUL-terminated text fit into the width.
    virtual int32_t getCharsFittingWidth(const char* text, int32_t width) const = 0;
    // The quads of the whole NUL-terminated text, page on texture unit 0; the caller has set the
    // material and colour.
    virtual void drawText(cGuiRenderer* renderer, const char* text) = 0;
    // Quads of up to capacity / 4 characters, four vertices each (left-bottom, right-bottom,
    // left-top, right-top), laid out from x = 0 with the line box from y = 0 to the line height.
    // Building stops at the text's NUL; the vertices of characters without a glyph, and those after
    // the text's end, are zeroed.
    virtual void buildQuads(const char* text, sGuiFontVertex* vertices, uint32_t capacity) const = 0;
    // The page image, or null.
    virtual cImage* getTexture() const = 0;
};

} // namespace Tesk
