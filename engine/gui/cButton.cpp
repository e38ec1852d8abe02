/*
 * Implements two interactive widgets: a button with an image and a centred caption, and a checkbox
 * that shows one of two parts of an image and can act as a radio button. Changes to the button's
 * image, text or font recompute the content size at once, while the caption's quads are cached and
 * rebuilt at the next draw. Touches are followed from press to lift through mPressedTouch in the
 * button and mArmed in the checkbox, and a lift inside the widget activates it. Listeners run
 * while a reference to the widget is held, because they may release it.
 */
#include "engine/gui/cButton.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiFontSupport.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/gui/cSprite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tesk
{

// Null until registerClass has run; the pointer doubles as the guard against registering twice.
sClassInfo* cButton::sClass = nullptr;
sClassInfo* cCheckbox::sClass = nullptr;
// Shared by all buttons and fired on every click, before the clicked button's own listeners.
cButton::tButtonEvent cButton::clickListeners;

namespace
{

// Bit 0x4 is the reserved bit the interactive widgets carry.
constexpr uint32_t kReservedBit = 0x4;
// Both widgets accept this key only together with the Focused flag; a button's own mKeyCode needs
// no focus.
constexpr int32_t kFocusedActivateKey = 278;

// Null without a manager or a name, which the widgets treat as having no image.
cImage* loadImage(const char* name)
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    return gui && name ? gui->loadImage(name) : nullptr;
}

// Rounds down to an even number, 7.9 to 6. Half of an even size is whole, so the centre anchor of
// the button falls on a whole unit.
float evenDown(float value)
{
    return std::floor(value / 2.0f) * 2.0f;
}

} // namespace

// The rectangle is in the image's logical units, so the image's scale enters the texture
// coordinates: x 32 at scale 2 in a 256 pixel wide texture gives u 0.25. The button's own draw
// uses texture pixels instead.
void drawImagePart(cGuiRenderer* renderer, const cWidget& widget, cImage* image, const sGuiImageRect& rect)
{
    if (!image || image->getTextureWidth() <= 0 || image->getTextureHeight() <= 0)
        return;
    beginImageDraw(renderer, widget, image);
    const float su = float(image->getScale()) / float(image->getTextureWidth());
    const float sv = float(image->getScale()) / float(image->getTextureHeight());
    drawImageRect(renderer, 0.0f, 0.0f, rect.width, rect.height, rect.x * su, (rect.y + rect.height) * sv,
                  (rect.x + rect.width) * su, rect.y * sv);
}

cButton::cButton()
{
    setFlags(kReservedBit, true);
    setAnchorPoint({0.5f, 0.5f});
}

cButton::cButton(const char* imageFile) : cButton()
{
    mImage = loadImage(imageFile);
    updateContentSize();
}

// Image, text and font are all set before the size is computed, since it depends on the three
// together.
cButton::cButton(const char* imageFile, const sGuiText& text, const char* fontFile) : cButton()
{
    mImage = loadImage(imageFile);
    mText = text.getText();
    mFont = loadNamedFont(fontFile);
    updateContentSize();
}

cButton::~cButton() = default;

void cButton::registerClass()
{
    if (sClass)
        return;
    sClass = Tesk::registerClass("cButton", "cWidget", &cButton::newInstance);
    std::vector<cProperty*>& p = sClass->properties;
    p.push_back(new cProperty_string("LocalizedText", 0, "", &cButton::getLocalizedText, &cButton::setLocalizedText));
    p.push_back(new cProperty_string("ImageFilename", 64, "Group:Appearance;Desc:ImageFile", &cButton::getImageFilename,
                                     &cButton::setImageFilename));
    p.push_back(new cProperty_sGuiVec2("TextOffset", 0, "", &cButton::getTextOffset, &cButton::setTextOffset));
}

void cButton::setImage(cImage* image)
{
    mImage = image;
    updateContentSize();
}

// When no image can be loaded the current one is dropped, and the size falls back to the image
// rectangle or the caption.
void cButton::setImageFilename(const char* name)
{
    setImage(loadImage(name));
}

std::string cButton::getImageFilename() const
{
    return mImage ? mImage->getName() : std::string();
}

void cButton::setImageRect(const sGuiImageRect& rect)
{
    mImageRect = rect;
    updateContentSize();
}

// Null counts as empty text. The cached quads belong to the old text and length, so they are
// marked for rebuilding.
void cButton::setLocalizedText(const char* text)
{
    mText = text ? text : "";
    mDirty = true;
    updateContentSize();
}

void cButton::setFont(cFont* font)
{
    mFont = font;
    mDirty = true;
    updateContentSize();
}

// Evaluated at every use instead of being stored, so a button without its own font follows a
// change of the default font.
cFont* cButton::activeFont() const
{
    return mFont ? mFont.get() : getDefaultFont();
}

// Margins widen the touch area in hitTest but leave the content size alone. With a width of 100
// and a right margin of 10, touches up to x 110 count.
void cButton::setTouchMargins(float left, float right, float top, float bottom)
{
    mMarginLeft = left;
    mMarginRight = right;
    mMarginTop = top;
    mMarginBottom = bottom;
}

// The image rectangle takes precedence over the whole image, and the caption can only enlarge the
// result. An image of 101 by 40 with text of 90 by 33 gives 101 by 40, rounded down to 100 by 40.
// mTextSize keeps the unrounded text size for centring.
void cButton::updateContentSize()
{
    sGuiVec2 size;
    if (mImageRect.width > 0.0f && mImageRect.height > 0.0f)
        size = {mImageRect.width, mImageRect.height};
    else if (mImage)
        size = {float(mImage->getWidth()), float(mImage->getHeight())};
    mTextSize = {};
    cFont* font = activeFont();
    if (font && !mText.empty())
    {
        mTextSize = {float(font->getTextWidth(mText.c_str(), mText.size())), float(font->getLineHeight())};
        size = {std::max(size.x, mTextSize.x), std::max(size.y, mTextSize.y)};
    }
    setContentSize({evenDown(size.x), evenDown(size.y)});
}

bool cButton::hitTest(const sGuiVec2& p) const
{
    const sGuiVec2& size = getContentSize();
    return p.x >= -mMarginLeft && p.x <= size.x + mMarginRight && p.y >= -mMarginBottom && p.y <= size.y + mMarginTop;
}

void cButton::draw(cGuiRenderer* renderer)
{
    // The image is drawn before the caption so that the text ends up on top. Without a usable
    // rectangle the whole image is drawn.
    if (mImage)
    {
        if (mImageRect.width > 0.1f && mImageRect.height > 0.1f)
        {
            // The rectangle is in texture pixels here, whatever the image's scale.
            const float w = float(mImage->getTextureWidth());
            const float h = float(mImage->getTextureHeight());
            if (w > 0.0f && h > 0.0f)
            {
                beginImageDraw(renderer, *this, mImage.get());
                drawImageRect(renderer, 0.0f, 0.0f, mImageRect.width, mImageRect.height, mImageRect.x / w,
                              (mImageRect.y + mImageRect.height) / h, (mImageRect.x + mImageRect.width) / w,
                              mImageRect.y / h);
            }
        }
        else
        {
            beginImageDraw(renderer, *this, mImage.get());
            drawImageRect(renderer, 0.0f, 0.0f, float(mImage->getWidth()), float(mImage->getHeight()), 0.0f,
                          mImage->getMaxV(), mImage->getMaxU(), 0.0f);
        }
    }
    drawCaption(renderer);
}

// Draws the cached quads, rebuilding them first if the text or font changed. Nothing is drawn
// without a font, a font texture or text.
void cButton::drawCaption(cGuiRenderer* renderer)
{
    cFont* font = activeFont();
    // The renderer counts vertices in an int.
    if (!font || !font->getTexture() || mText.empty() || mText.size() > size_t(std::numeric_limits<int>::max() / 4))
        return;
    if (font != mBuiltWith.get())
    {
        // Another default font since the last build: its metrics too are new.
        mDirty = true;
        // Refreshes mTextSize and the content size before the centring below uses them.
        updateContentSize();
    }
    // buildQuads fills four vertices per byte, with default ones for bytes that have no glyph, so
    // the count follows from the text length alone.
    const size_t n = 4 * mText.size();
    if (mDirty)
    {
        mQuads.assign(n, sGuiFontVertex());
        font->buildQuads(mText.c_str(), mQuads.data(), uint32_t(n));
        mBuiltWith = font;
        mDirty = false;
    }
    // Centred on the content box, on whole units so the glyphs stay crisp.
    const sGuiVec2& size = getContentSize();
    // A caption 73 wide in a box 100 wide starts at 13.5, truncated to 13. A caption wider than
    // the box gives a negative start, which truncates toward zero too.
    const float x = std::trunc(mTextOffset.x + (size.x - mTextSize.x) / 2.0f);
    const float y = std::trunc(mTextOffset.y + (size.y - mTextSize.y) / 2.0f);
    // Paired with the pop at the end, so the caption's offset does not carry over to later
    // drawing.
    renderer->pushMatrix(cGuiMatrixStacks::kModelView);
    renderer->multMatrix(cGuiMatrixStacks::kModelView, sGuiTransform::translation(x, y));
    renderer->setMaterial(getMaterial(), false);
    renderer->bindTexture(0, font->getTexture());
    renderer->setColor(mTextColor.r, mTextColor.g, mTextColor.b, getOpacity());
    renderer->draw(eGuiPrimitive::Quads, mQuads.data(), int(n),
                   eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0);
    renderer->popMatrix(cGuiMatrixStacks::kModelView);
}

// The event is a member of this button, so the reference must last until fire has returned, even
// if a listener drops the last other one.
void cButton::fire(tButtonEvent& event)
{
    cSmartPtr<cWidget> keep(this);
    event.fire(static_cast<cWidget*>(this));
}

// One reference spans both calls: a shared listener may release the button, and mClick must still
// exist afterwards.
void cButton::click()
{
    cSmartPtr<cWidget> keep(this);
    clickListeners.fire(static_cast<cWidget*>(this));
    mClick.fire(static_cast<cWidget*>(this));
}

// Returns true for events the button has used; anything that breaks out of the switch goes on to
// cWidget.
bool cButton::onEvent(sGuiEvent& event)
{
    const bool focused = hasFlags(eWidgetFlags::Focused);
    switch (event.type)
    {
    case eGuiEventType::TouchBegan:
        if (!hitTest(convertToNodeSpace(event.getPoint())))
            break;
        // A second touch inside the button replaces the first, whose later moves and lift no
        // longer match and are passed on.
        mPressedTouch = event.getTouchId();
        fire(mPress);
        return true;
    case eGuiEventType::TouchMoved:
        // A negative id means that no touch is being followed.
        if (mPressedTouch < 0 || event.getTouchId() != mPressedTouch)
            break;
        return true;
    case eGuiEventType::TouchEnded:
    case eGuiEventType::TouchCancelled:
    {
        if (mPressedTouch < 0 || event.getTouchId() != mPressedTouch)
            break;
        // Held across the whole case because members are still used after click has run its
        // listeners.
        cSmartPtr<cWidget> keep(this);
        // Only a touch the player lifted clicks; a cancelled one was taken away by the system.
        if (event.type == eGuiEventType::TouchEnded && hitTest(convertToNodeSpace(event.getPoint())))
            click();
        // Cleared after the click and before the release event, so click listeners run while the
        // touch is still recorded and release listeners do not.
        mPressedTouch = -1;
        fire(mRelease);
        return true;
    }
    case eGuiEventType::KeyDown:
        if (event.getKeyCode() != mKeyCode && !(event.getKeyCode() == kFocusedActivateKey && focused))
            break;
        // Activation by key ends a touch in progress: its later lift no longer matches, so it
        // neither clicks nor fires mRelease.
        mPressedTouch = -1;
        click();
        return true;
    case eGuiEventType::ControllerButtonPressed:
        if (event.getButton() != mControllerButton && !(event.getButton() == eGuiControllerButton::A && focused))
            break;
        mPressedTouch = -1;
        click();
        return true;
    default:
        break;
    }
    return cWidget::onEvent(event);
}

void cButton::onFlagsChanged(uint32_t changedBits, bool set)
{
    // A button that loses its Active flag forgets the touch, so lifting the finger afterwards does
    // not click.
    if ((changedBits & eWidgetFlags::Active) && !set)
        mPressedTouch = -1;
}

cCheckbox::cCheckbox()
{
    setFlags(kReservedBit, true);
    setAnchorPoint({0.5f, 0.5f});
}

cCheckbox::cCheckbox(const char* imageFile, const sGuiImageRect& unchecked, const sGuiImageRect& checked) : cCheckbox()
{
    mImage = loadImage(imageFile);
    mUncheckedRect = unchecked;
    mCheckedRect = checked;
    // The larger extent of both parts is taken, so the box stays the same when the state changes:
    // 20 by 20 and 24 by 18 give 24 by 20.
    setContentSize({std::max(unchecked.width, checked.width), std::max(unchecked.height, checked.height)});
}

void cCheckbox::registerClass()
{
    if (!sClass)
        sClass = Tesk::registerClass("cCheckbox", "cWidget", &cCheckbox::newInstance);
}

// Changes the state without firing mChanged; that happens in toggle. Checking a member of a radio
// group unchecks its siblings, while unchecking one leaves the others alone.
void cCheckbox::setChecked(bool checked)
{
    mChecked = checked;
    // Group 0 means no group. Without a parent there are no siblings to update.
    if (!checked || mRadioGroup == 0 || !getParent())
        return;
    cWidget* parent = getParent();
    for (size_t i = 0; i < parent->getChildCount(); ++i)
    {
        auto* other = dynamic_cast<cCheckbox*>(parent->getChild(i));
        // Written directly instead of through setChecked, so the siblings change silently.
        // Checkboxes under another parent are not touched, even with the same group number.
        if (other && other != this && other->mRadioGroup == mRadioGroup)
            other->mChecked = false;
    }
}

// Edges count as inside; unlike the button there are no touch margins.
bool cCheckbox::inside(const sGuiEvent& event)
{
    const sGuiVec2 p = convertToNodeSpace(event.getPoint());
    const sGuiVec2& size = getContentSize();
    return p.x >= 0.0f && p.x <= size.x && p.y >= 0.0f && p.y <= size.y;
}

void cCheckbox::toggle()
{
    mArmed = false;
    // A radio button can be switched on but not off by the user. Activating one that is already on
    // still fires mChanged.
    setChecked(mRadioGroup != 0 ? true : !mChecked);
    cSmartPtr<cWidget> keep(this);
    mChanged.fire(this);
}

bool cCheckbox::onEvent(sGuiEvent& event)
{
    switch (event.type)
    {
    case eGuiEventType::TouchBegan:
        if (!inside(event))
            break;
        mArmed = true;
        return true;
    case eGuiEventType::TouchEnded:
        if (!mArmed)
            break;
        // A lift outside disarms the box without changing its state, and the event is reported as
        // unused without going to cWidget.
        if (!inside(event))
        {
            mArmed = false;
            return false;
        }
        toggle();
        return true;
    case eGuiEventType::KeyDown:
        if (event.getKeyCode() != kFocusedActivateKey || !hasFlags(eWidgetFlags::Focused))
            break;
        toggle();
        return true;
    default:
        break;
    }
    return cWidget::onEvent(event);
}

void cCheckbox::draw(cGuiRenderer* renderer)
{
    // Both rectangles are in logical image units, as drawImagePart expects.
    drawImagePart(renderer, *this, mImage.get(), mChecked ? mCheckedRect : mUncheckedRect);
}

} // namespace Tesk
