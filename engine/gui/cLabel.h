#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"
#include "engine/gui/sGuiTypes.h"

#include <string>
#include <vector>

namespace Tesk
{

// The single-line text widget: counters, titles, captions and values, in one colour with a bitmap
// or fixed font, centred on its position (anchor (0.5, 0.5)). The text's quads start at x = 0 with
// the line box from y = 0 to the line height; they are rebuilt at the next draw after the text or
// the font changed, so changing only colour or opacity redraws the same quads. Without an own font
// the class-wide default font of cWidget is used; with neither it measures (0, 0) and draws nothing.
// Passive: Active is cleared. Registered class "cLabel" with the properties LocalizedText and
// FontFilename. Main thread only.
class cLabel : public cWidget
{
public:
    cLabel();
    // The font is loaded through the GUI manager (failure reported); a null or empty name means the
    // default font.
    cLabel(const sGuiText& text, const char* fontFile);
    cLabel(const sGuiText& text, cFont* font);
    ~cLabel() override;

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cLabel(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;

    void setLocalizedText(const char* text);
    void setText(const sGuiText& text);
    const std::string& getLocalizedText() const { return mText; }
    void setFontFilename(const char* name);
    // The own font's name; empty without one.
    std::string getFontFilename() const;
    void setFont(cFont* font);
    cFont* getFont() const { return mFont.get(); }
    // Text width and line height of the font in use, each rounded down to an even number so that
    // half of it (the centred anchor's offset) is whole; (0, 0) without a font or text.
    void updateContentSize();

private:
    static sClassInfo* sClass;

    // The own font, else the default one.
    cFont* activeFont() const;

    cSmartPtr<cFont> mFont;
    std::string mText;
    bool mDirty = true;
    // The quads of the text, grown when a longer text needs more and never shrunk; mBuiltWith is the
    // font they were built with (the default font may change under a label without a font).
    std::vector<sGuiFontVertex> mQuads;
    cSmartPtr<cFont> mBuiltWith;
};

} // namespace Tesk
