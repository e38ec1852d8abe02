/*
 * Draws one line of text as font quads and keeps the widget's content size in step with it.
 * Setters store the text or font, mark the quads stale through mDirty and measure again at once,
 * while the quads themselves wait for the next draw. The font is resolved at each use, the label's
 * own before the shared default, so draw compares it with the one last built with and refreshes
 * quads and size when they differ.
 */
#include "engine/gui/cLabel.h"

#include "engine/gui/cGuiFontSupport.h"
#include "engine/gui/cGuiRenderer.h"

#include <cmath>
#include <limits>

namespace Tesk
{

sClassInfo* cLabel::sClass = nullptr;

void cLabel::registerClass()
{
    // A second run would append the same properties again.
    if (sClass)
        return;
    sClass = Tesk::registerClass("cLabel", "cWidget", &cLabel::newInstance);
    sClass->properties.push_back(
        new cProperty_string("LocalizedText", 0, "", &cLabel::getLocalizedText, &cLabel::setLocalizedText));
    sClass->properties.push_back(new cProperty_string("FontFilename", 0, "Group:Appearance;Desc:FontFile",
                                                      &cLabel::getFontFilename, &cLabel::setFontFilename));
}

cLabel::cLabel()
{
    setAnchorPoint({0.5f, 0.5f});
    setActive(false);
}

cLabel::cLabel(const sGuiText& text, const char* fontFile) : cLabel()
{
    // Nothing has to be marked stale here, as mDirty starts out true.
    mText = text.getText();
    mFont = loadNamedFont(fontFile);
    updateContentSize();
}

cLabel::cLabel(const sGuiText& text, cFont* font) : cLabel()
{
    mText = text.getText();
    mFont = font;
    updateContentSize();
}

cLabel::~cLabel() = default;

cFont* cLabel::activeFont() const
{
    return mFont ? mFont.get() : getDefaultFont();
}

void cLabel::setLocalizedText(const char* text)
{
    mText = text ? text : "";
    mDirty = true;
    updateContentSize();
}

void cLabel::setText(const sGuiText& text)
{
    setLocalizedText(text.getText());
}

void cLabel::setFontFilename(const char* name)
{
    setFont(loadNamedFont(name));
}

std::string cLabel::getFontFilename() const
{
    return mFont ? mFont->getName() : std::string();
}

void cLabel::setFont(cFont* font)
{
    mFont = font;
    mDirty = true;
    updateContentSize();
}

void cLabel::updateContentSize()
{
    cFont* font = activeFont();
    if (!font || mText.empty())
    {
        setContentSize({0.0f, 0.0f});
        return;
    }
    const float w = float(font->getTextWidth(mText.c_str(), mText.size()));
    const float h = float(font->getLineHeight());
    // A width of 37 becomes floor(18.5) * 2 = 36.
    setContentSize({std::floor(w / 2.0f) * 2.0f, std::floor(h / 2.0f) * 2.0f});
}

void cLabel::draw(cGuiRenderer* renderer)
{
    cFont* font = activeFont();
    if (!font || !font->getTexture() || mText.empty())
        return;
    // Also true at the first draw, when mBuiltWith is still null.
    if (font != mBuiltWith.get())
    {
        // Another default font since the last build: its metrics too are new.
        mDirty = true;
        updateContentSize();
    }
    // The renderer counts vertices in an int.
    if (mText.size() > size_t(std::numeric_limits<int>::max() / 4))
        return;
    const size_t n = 4 * mText.size();
    if (mDirty)
    {
        // The buffer is kept across shorter texts. Vertices beyond n may then be left over from a
        // longer one, which is why the draw call below passes n and not the vector's size.
        if (mQuads.size() < n)
            mQuads.assign(n, sGuiFontVertex());
        font->buildQuads(mText.c_str(), mQuads.data(), uint32_t(n));
        mBuiltWith = font;
        mDirty = false;
    }
    renderer->setMaterial(getMaterial(), false);
    renderer->bindTexture(0, font->getTexture());
    const sGuiColor3f& c = getColor();
    renderer->setColor(c.r, c.g, c.b, getOpacity());
    renderer->draw(eGuiPrimitive::Quads, mQuads.data(), int(n),
                   eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0);
}

} // namespace Tesk
