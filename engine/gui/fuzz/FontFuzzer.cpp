#include "engine/core/fuzz/FuzzSupport.h"
#include "engine/gui/cBMFont.h"
#include "engine/gui/cFixFont.h"
#include "engine/gui/cGuiManager.h"
#include "testing/GuiDriver.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace Tesk;

// The input's parts, split at NUL bytes: a bitmap font, its icon companion, a fixed font's
// characters (also the text measured and laid out), and the fixed font's image: a width and a
// height byte, then one byte per pixel choosing among four colours.
struct Parts
{
    std::string font, companion, characters, image;
};

Parts split(const uint8_t* data, size_t size)
{
    Parts p;
    std::string* order[] = {&p.font, &p.companion, &p.characters, &p.image};
    size_t part = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0 && part < 3)
            ++part;
        else
            order[part]->push_back(char(data[i]));
    }
    return p;
}

std::vector<uint8_t> picture(int width, int height, const std::string& bytes)
{
    static const uint8_t kPalette[4][4] = {{255, 0, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}, {40, 20, 10, 255}};
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    {
        const uint8_t pick = i < bytes.size() ? uint8_t(bytes[i]) & 3 : 0;
        for (int k = 0; k < 4; ++k)
            rgba[i * 4 + size_t(k)] = kPalette[pick][k];
    }
    return rgba;
}

// Serves the parts under fixed names; any other image is a plain page (16 x 8 when its name says
// "icon", so companions merge into the 64 x 32 main pages).
struct PartLoader : cGuiResourceLoader
{
    const Parts& parts;
    explicit PartLoader(const Parts& p) : parts(p) {}

    void load(cGuiResource* resource) override
    {
        const std::string& name = resource->getName();
        if (auto* image = dynamic_cast<cImage*>(resource))
        {
            int w = name.find("icon") != std::string::npos ? 16 : 64, h = w / 2;
            std::string bytes(size_t(w * h), char(1));
            if (name == "f/s.png" && parts.image.size() >= 2)
            {
                w = 1 + uint8_t(parts.image[0]) % 64;
                h = 1 + uint8_t(parts.image[1]) % 64;
                bytes = parts.image.substr(2);
            }
            const std::vector<uint8_t> rgba = picture(w, h, bytes);
            image->createFromPixels(rgba.data(), rgba.size(), w, h, cImage::kFormatRGBA8);
            return;
        }
        const std::string* file = name == "f/a.fnt"      ? &parts.font
                                  : name == "f/a.fntx"   ? &parts.companion
                                  : name == "f/s.fixfnt" ? &parts.characters
                                                         : nullptr;
        if (file)
            resource->load(file->data(), file->size());
    }
};

void exercise(cFont* font, const std::string& text)
{
    if (!font)
        return;
    const std::string shown = text.substr(0, text.find('\0'));
    font->getTextWidth(text.data(), text.size());
    font->getCharsFittingWidth(shown.c_str(), 100);
    std::vector<sGuiFontVertex> quads(shown.size() * 4 + 8);
    font->buildQuads(shown.c_str(), quads.data(), uint32_t(quads.size()));
}

} // namespace

// Any bytes as a bitmap font with its companion, and as a fixed font with its strip image: loading
// reads nothing outside its data and images, merging stays inside the pages, and measuring and
// building quads read no byte past the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One manager for the run (making one per input costs more than the fonts); each input's
    // resources leave it afterwards.
    static cGuiManager* gui = [] {
        auto* manager = new cGuiManager();
        manager->setRenderer(new testing_support::GuiRecordingRenderer());
        return manager;
    }();
    const Parts parts = split(data, size);
    gui->setResourceLoader(new PartLoader(parts));
    exercise(gui->loadFont("f/a.fnt", false), parts.characters);
    exercise(gui->loadFont("f/s.fixfnt", false), parts.characters);
    // Fonts hold their pages: released fonts leave their pages free for the next round.
    for (size_t before = 0; before != gui->getResourceCount();)
    {
        before = gui->getResourceCount();
        gui->releaseResourcesByPrefix("f/");
    }
    gui->setResourceLoader(nullptr);
    return 0;
}
