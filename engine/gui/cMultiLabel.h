#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"
#include "engine/gui/sGuiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{

// Text over several lines: message-box texts, descriptions, reward lists, prices. Words wrap at the
// maximum width, line breaks ("\n", "\r") are kept, the number of lines may be limited, each line is
// aligned left, centred or right within the maximum width (not the content width), and parts of the
// text are coloured by inline codes: "#" and six hexadecimal digits colours the bytes after it,
// "#BASE" returns to the widget's colour, "##" before other text shows one "#". The text can be
// revealed character by character (setVisibleCharLimit).
//
// Layout runs on every change of text, font, width, line limit, alignment or the content-width flag;
// colours are parsed again when the widget's colour or opacity changed by the time of a draw. The
// vertices are rebuilt only when something changed, so an unchanging label is one draw call per
// frame. Without an own font the class-wide default font is used. Passive: Active is cleared.
// Registered class "cMultiLabel" with the properties LocalizedText, MaxWidth, FontFilename and
// MaxWidthIsContentWidth. Main thread only.
class cMultiLabel : public cWidget
{
public:
    enum eAlignment : int32_t
    {
        kAlignLeft = 0,
        kAlignCenter = 1,
        kAlignRight = 2,
    };

    // A character's colour, bytes R, G, B, A.
    struct sColor
    {
        uint8_t r = 255;
        uint8_t g = 255;
        uint8_t b = 255;
        uint8_t a = 255;
        bool operator==(const sColor&) const = default;
    };
    // The vertex drawn: position, colour, texture coordinates (20 bytes).
    struct sVertex
    {
        float x = 0.0f;
        float y = 0.0f;
        sColor color;
        float u = 0.0f;
        float v = 0.0f;
    };

    // Empty, no font, maximum width 100.
    cMultiLabel();
    // The font is loaded through the GUI manager (failure reported); a null or empty name means the
    // default font. A maximum width <= 0 is stored as 0.
    cMultiLabel(const sGuiText& text, const char* fontFile, float maxWidth);
    cMultiLabel(const sGuiText& text, cFont* font, float maxWidth);
    ~cMultiLabel() override;

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cMultiLabel(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;

    // The text with its colour codes.
    void setLocalizedText(const char* text);
    void setText(const sGuiText& text);
    const std::string& getLocalizedText() const { return mSource; }
    // The wrap width in GUI units; <= 0 (or not a number) is stored as 0, one character per line.
    void setMaxWidth(float width);
    float getMaxWidth() const { return mMaxWidth; }
    void setFontFilename(const char* name);
    // The own font's name; empty without one.
    std::string getFontFilename() const;
    void setFont(cFont* font);
    cFont* getFont() const { return mFont.get(); }
    // The content width is the maximum width instead of the widest line's.
    void setMaxWidthIsContentWidth(bool on);
    bool getMaxWidthIsContentWidth() const { return mMaxWidthIsContentWidth; }
    // 0: no limit. Bytes after the last allowed line are not shown.
    void setMaxLines(uint32_t count);
    uint32_t getMaxLines() const { return mMaxLines; }
    // kAlignLeft, kAlignCenter or kAlignRight.
    void setAlignment(int32_t alignment);
    int32_t getAlignment() const { return mAlignment; }
    // Only the first `count` laid-out characters are drawn (line ends and spaces count); all ones
    // means no limit. Takes effect at the next draw without any rebuild; no other change resets it.
    void setVisibleCharLimit(uint32_t count) { mVisibleCharLimit = count; }
    uint32_t getVisibleCharLimit() const { return mVisibleCharLimit; }

    // The text without its codes, the colour of each of its bytes, and the lines laid out: bytes
    // (line ends and spaces included) and measured width of each, and their sum.
    const std::string& getDisplayText() const { return mDisplay; }
    const std::vector<sColor>& getColors() const { return mColors; }
    const std::vector<int32_t>& getLineLengths() const { return mLineLengths; }
    const std::vector<float>& getLineWidths() const { return mLineWidths; }
    uint32_t getLaidOutCharCount() const { return mLaidOutChars; }

private:
    static sClassInfo* sClass;

    cFont* activeFont() const;
    void parseColorCodes();
    void layoutLines();
    void rebuildVertices(cFont* font);

    cSmartPtr<cFont> mFont;
    std::string mSource;
    std::string mDisplay;
    uint32_t mVisibleCharLimit = 0xffffffffu;
    std::vector<sColor> mColors;
    float mMaxWidth = 100.0f;
    bool mMaxWidthIsContentWidth = false;
    uint32_t mMaxLines = 0;
    std::vector<int32_t> mLineLengths;
    std::vector<float> mLineWidths;
    uint32_t mLaidOutChars = 0;
    int32_t mAlignment = kAlignLeft;
    bool mDirty = true;
    sGuiColor3f mParsedColor;
    float mParsedOpacity = 1.0f;
    std::vector<sVertex> mVertices;
    std::vector<sGuiFontVertex> mQuads;
    // The font the lines were laid out with (the default font may change under a label without one).
    cSmartPtr<cFont> mLaidOutWith;
};

} // namespace Tesk
