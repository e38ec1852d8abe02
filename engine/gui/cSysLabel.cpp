/*
 * Shows text that the platform's text renderer has drawn into a bitmap. The constructor with a
 * text and setText both end in renderText, which renders the string, uploads the pixels into one
 * image resource per label and sizes the widget to fit. Text that is empty or fails to render
 * drops that image, and draw then shows nothing. draw paints the shadow, if it is on, and the text
 * from the same four vertices.
 */
#include "engine/gui/cSysLabel.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/platform/text/CCImage.h"

#include <cmath>
#include <cstdio>

namespace Tesk
{

sClassInfo* cSysLabel::sClass = nullptr;

namespace
{
// Centred horizontally and vertically.
constexpr uint8_t kCentredBothWays = uint8_t(cocos2d::CCImage::kAlignCenter) | uint8_t(cocos2d::CCImage::kAlignMiddle);
} // namespace

void cSysLabel::registerClass()
{
    if (sClass)
        return;
    sClass = Tesk::registerClass("cSysLabel", "cWidget", &cSysLabel::newInstance);
}

cSysLabel::cSysLabel()
{
    setAnchorPoint({0.5f, 0.5f});
    setActive(false);
    if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
        setMaterial(gui->loadMaterial("premul.gmt", true));
}

cSysLabel::cSysLabel(const char* text, int32_t fontSize) : cSysLabel()
{
    mText = text ? text : "";
    mFontSize = fontSize;
    renderText();
}

cSysLabel::~cSysLabel()
{
    dropImage();
}

void cSysLabel::setText(const char* text)
{
    mText = text ? text : "";
    renderText();
}

void cSysLabel::dropImage()
{
    mImage.reset();
    if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
        gui->releaseResourcesByPrefix(kImagePrefix);
}

void cSysLabel::renderText()
{
    cocos2d::CCImage bitmap;
    const bool rendered =
        !mText.empty() && bitmap.initWithString(mText.c_str(), 0, 0, kCentredBothWays, "", mFontSize, 1.0f, 1.0f, 1.0f);
    const int32_t width = bitmap.getWidth();
    const int32_t height = bitmap.getHeight();
    // The upload below takes 4 bytes per pixel, so a bitmap with other than 8 bits per component
    // is turned away. The content size stays as it was.
    if (!rendered || !bitmap.getData() || width == 0 || height == 0 || bitmap.getBitsPerComponent() != 8)
    {
        dropImage();
        return;
    }
    // A later text reuses the same resource: its old contents are unloaded, then filled again
    // under the same name.
    if (mImage)
        mImage->unload();
    else if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
    {
        char name[64];
        // The object's address keeps the names of living labels apart.
        std::snprintf(name, sizeof(name), "%s%p", kImagePrefix, static_cast<void*>(this));
        mImage = dynamic_cast<cImage*>(gui->createResource(eGuiResourceType::Image, name));
        // Kept, so the texture can be made again after the graphics context is lost.
        if (mImage)
            mImage->setKeepPixels(true);
    }
    if (!mImage)
        return;
    mImage->createFromPixels(bitmap.getData(), size_t(width) * size_t(height) * 4, width, height, cImage::kFormatRGBA8);
    // Rounds down to even numbers, 25 to 24, so that half the size, where the centred anchor lies,
    // is a whole number.
    setContentSize({std::floor(float(width) / 2.0f) * 2.0f, std::floor(float(height) / 2.0f) * 2.0f});
}

void cSysLabel::draw(cGuiRenderer* renderer)
{
    if (mText.empty() || !mImage || !mImage->isLoaded())
        return;
    const float w = float(mImage->getWidth());
    const float h = float(mImage->getHeight());
    const float uMax = mImage->getMaxU();
    const float vMax = mImage->getMaxV();
    // Bottom-left, bottom-right, top-left, top-right: the bitmap's top row at the top.
    const float strip[16] = {0.0f, 0.0f, 0.0f, vMax, w, 0.0f, uMax, vMax, 0.0f, h, 0.0f, 0.0f, w, h, uMax, 0.0f};
    const int format = eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0;
    renderer->setMaterial(getMaterial(), false);
    renderer->bindTexture(0, mImage.get());
    const float opacity = getOpacity();
    if (mShadow)
    {
        renderer->pushMatrix(cGuiMatrixStacks::kModelView);
        renderer->multMatrix(cGuiMatrixStacks::kModelView, mShadowTransform);
        // Black needs no premultiplying, since 0 times any opacity is 0. The pushed matrix is
        // popped before the text is drawn, so the shadow's transform moves the shadow alone.
        renderer->setColor(0.0f, 0.0f, 0.0f, mShadowOpacity * opacity);
        renderer->draw(eGuiPrimitive::TriangleStrip, strip, 4, format);
        renderer->popMatrix(cGuiMatrixStacks::kModelView);
    }
    const sGuiColor3f& c = getColor();
    // Premultiplied, like the bitmap.
    renderer->setColor(c.r * opacity, c.g * opacity, c.b * opacity, opacity);
    renderer->draw(eGuiPrimitive::TriangleStrip, strip, 4, format);
}

} // namespace Tesk
