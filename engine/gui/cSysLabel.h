#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"
#include "engine/gui/sGuiTypes.h"

#include <cstdint>
#include <string>

namespace Tesk
{

// Text the bitmap fonts cannot show (names typed by the player, texts from the community database,
// in any script): the platform's text renderer draws it white and centred in the bold system font
// into a bitmap, which becomes the label's own image resource "SysLabelImage_<address>"; the label
// draws that image like a sprite, tinted with its colour, premultiplied, with the material
// "premul.gmt". Optionally a black copy is drawn first, displaced by the shadow transform. Every
// text change renders the whole text and uploads a new texture: for texts that change rarely.
// Passive: Active is cleared. Registered class "cSysLabel" without properties of its own. Main
// thread only.
class cSysLabel : public cWidget
{
public:
    static constexpr const char* kImagePrefix = "SysLabelImage_";

    // Font size 10, empty text, no image.
    cSysLabel();
    cSysLabel(const char* text, int32_t fontSize);
    // Lets its image go and releases every unreferenced "SysLabelImage_" resource.
    ~cSysLabel() override;

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cSysLabel(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;

    // Replaces the text (UTF-8) and renders it.
    void setText(const char* text);
    const std::string& getText() const { return mText; }
    int32_t getFontSize() const { return mFontSize; }
    // Renders the text into the label's image, created at the first success and refilled in place
    // after it. An empty text, or a rendering that fails, drops the image (the label then draws
    // nothing) and keeps the last content size. The content size is the bitmap's, each side rounded
    // down to an even number; the whole bitmap is drawn.
    void renderText();
    cImage* getImage() const { return mImage.get(); }

    void setShadow(bool on) { mShadow = on; }
    bool getShadow() const { return mShadow; }
    void setShadowTransform(const sGuiTransform& transform) { mShadowTransform = transform; }
    const sGuiTransform& getShadowTransform() const { return mShadowTransform; }
    void setShadowOpacity(float opacity) { mShadowOpacity = opacity; }
    float getShadowOpacity() const { return mShadowOpacity; }

private:
    static sClassInfo* sClass;

    void dropImage();

    int32_t mFontSize = 10;
    std::string mText;
    cSmartPtr<cImage> mImage;
    bool mShadow = false;
    sGuiTransform mShadowTransform = sGuiTransform::translation(-1.0f, -1.0f);
    float mShadowOpacity = 1.0f;
};

} // namespace Tesk
