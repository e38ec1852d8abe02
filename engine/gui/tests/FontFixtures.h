#pragma once

#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/gui/cGuiResource.h"
#include "testing/ImageFiles.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace font_fixtures
{

using testing_support::Pixels;

// The 0xRRGGBBAA colour at (x, y) of RGBA8 pixels, rows top down.
inline uint32_t colourAt(const uint8_t* rgba, int width, int x, int y)
{
    const uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Serves resources from memory: images from pictures (made through createFromPixels, so any
// renderer's images work), everything else from file texts. Lists what it was asked for.
struct MemoryFiles : Tesk::cGuiResourceLoader
{
    std::map<std::string, std::string> files;
    std::map<std::string, Pixels> pictures;
    std::vector<std::string> loads;

    void load(Tesk::cGuiResource* resource) override
    {
        loads.push_back(resource->getName());
        if (auto* image = dynamic_cast<Tesk::cImage*>(resource))
        {
            auto it = pictures.find(resource->getName());
            if (it != pictures.end())
                image->createFromPixels(it->second.rgba.data(), it->second.rgba.size(), it->second.width,
                                        it->second.height, Tesk::cImage::kFormatRGBA8);
            return;
        }
        auto it = files.find(resource->getName());
        if (it != files.end())
            resource->load(it->second.data(), it->second.size());
    }
};

// A font whose every byte is `advance` units wide and has a quad of that size, with no kerning:
// layout tests count in whole cells. Counts the quads it builds.
class GridFont : public Tesk::cFont
{
public:
    GridFont(Tesk::cImage* page, int32_t advance = 10, int32_t lineHeight = 20, int32_t rowSpacing = 0)
        : cFont("grid", Tesk::eGuiResourceType::BitmapFont), mPage(page), mAdvance(advance), mLineHeight(lineHeight),
          mRowSpacing(rowSpacing)
    {
        setLoaded(true);
    }
    bool load(const void*, size_t) override { return false; }
    bool unload() override { return true; }
    int32_t getTextWidth(const char*, size_t length) const override { return int32_t(length) * mAdvance; }
    int32_t getLineHeight() const override { return mLineHeight; }
    int32_t getRowSpacing() const override { return mRowSpacing; }
    int32_t getCharsFittingWidth(const char* text, int32_t width) const override
    {
        return std::min(int32_t(std::strlen(text)), width / mAdvance);
    }
    void drawText(Tesk::cGuiRenderer*, const char*) override {}
    void buildQuads(const char* text, Tesk::sGuiFontVertex* v, uint32_t capacity) const override
    {
        ++builds;
        for (uint32_t i = 0; i < capacity / 4; ++i)
        {
            const bool inText = i < std::strlen(text);
            const float x = float(i) * float(mAdvance);
            const float w = inText ? float(mAdvance) : 0.0f;
            const float h = inText ? float(mLineHeight) : 0.0f;
            v[i * 4 + 0] = {x, 0, 0, 1};
            v[i * 4 + 1] = {x + w, 0, 1, 1};
            v[i * 4 + 2] = {x, h, 0, 0};
            v[i * 4 + 3] = {x + w, h, 1, 0};
        }
    }
    Tesk::cImage* getTexture() const override { return mPage; }

    mutable int builds = 0;

private:
    Tesk::cImage* mPage;
    int32_t mAdvance;
    int32_t mLineHeight;
    int32_t mRowSpacing;
};

} // namespace font_fixtures
