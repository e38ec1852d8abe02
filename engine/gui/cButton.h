#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"
#include "engine/gui/sGuiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{

// A rectangle of an image in image pixels: x, y from the top-left, width and height.
struct sGuiImageRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The push button: an image (or a part of it), an optional caption centred on it in its own font
// (or the class-wide default font) and three events. A click happens when a touch that
// began on the button ends on it, or when the button's key (321 by default, 278 while focused) or
// controller button (0 by default, 1 while focused) is pressed. Every click of every button first
// fires the class-wide clickListeners (the game's button sound), then the button's own click event.
// A cancelled touch releases the button without clicking it: buttons buy and sell things, and a
// touch the system took away was not the player's tap. Registered as "cButton". Main thread only.
class cButton : public cWidget
{
public:
    using tListener = fastdelegate::FastDelegate1<cWidget*>;
    using tButtonEvent = cEvent<tListener>;

    // Fired before the button's own click event on every click of any button.
    static tButtonEvent clickListeners;

    cButton();
    // The image through the GUI manager (a missing one is reported there); null for none.
    explicit cButton(const char* imageFile);
    // The same with a caption (copied) in the font of that name; a null font name means the default
    // font.
    cButton(const char* imageFile, const sGuiText& text, const char* fontFile);
    ~cButton() override;

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cButton(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;
    bool onEvent(sGuiEvent& event) override;
    void onFlagsChanged(uint32_t changedBits, bool set) override;
    // Content size from the image (or its rectangle) and the caption's size, the larger in each axis,
    // rounded down to even units.
    virtual void updateContentSize();
    // Inside the content rectangle widened by the touch margins; p in local space.
    virtual bool hitTest(const sGuiVec2& p) const;

    void setImage(cImage* image);
    cImage* getImage() const { return mImage.get(); }
    void setImageFilename(const char* name);
    void setImageFile(const char* name) { setImageFilename(name); }
    std::string getImageFilename() const;
    // Only this part of the image is drawn, at its size, when its width and height are set.
    void setImageRect(const sGuiImageRect& rect);
    const sGuiImageRect& getImageRect() const { return mImageRect; }

    void setTextOffset(const sGuiVec2& offset) { mTextOffset = offset; }
    const sGuiVec2& getTextOffset() const { return mTextOffset; }
    void setLocalizedText(const char* text);
    void setText(const sGuiText& text) { setLocalizedText(text.getText()); }
    std::string getLocalizedText() const { return mText; }
    // The caption's font; null means the class-wide default font.
    void setFont(cFont* font);
    cFont* getFont() const { return mFont.get(); }
    void setTextColor(const sGuiColor3f& color) { mTextColor = color; }
    const sGuiColor3f& getTextColor() const { return mTextColor; }
    // The caption's width and line height as last measured; (0, 0) without a caption or font.
    const sGuiVec2& getTextSize() const { return mTextSize; }

    void setTouchMargins(float left, float right, float top, float bottom);
    void setKeyCode(int32_t keyCode) { mKeyCode = keyCode; }
    int32_t getKeyCode() const { return mKeyCode; }
    void setControllerButton(int32_t button) { mControllerButton = button; }
    int32_t getControllerButton() const { return mControllerButton; }
    // The touch that pressed the button, -1 when none.
    int32_t getPressedTouch() const { return mPressedTouch; }

    tButtonEvent& getClickEvent() { return mClick; }
    tButtonEvent& getPressEvent() { return mPress; }
    tButtonEvent& getReleaseEvent() { return mRelease; }

private:
    static sClassInfo* sClass;

    // The class-wide listeners, then the click event.
    void click();
    // Fires with the button kept alive, so a listener may remove it (or its window).
    void fire(tButtonEvent& event);
    // The own font, else the default one.
    cFont* activeFont() const;
    void drawCaption(cGuiRenderer* renderer);

    cSmartPtr<cFont> mFont;
    std::string mText;
    sGuiColor3f mTextColor;
    sGuiVec2 mTextOffset;
    // The caption's quads are rebuilt at the next draw when the text or font changed; mBuiltWith is
    // the font they were built with (the default font may change under a button without a font).
    bool mDirty = true;
    std::vector<sGuiFontVertex> mQuads;
    cSmartPtr<cFont> mBuiltWith;
    sGuiVec2 mTextSize;
    cSmartPtr<cImage> mImage;
    sGuiImageRect mImageRect;
    float mMarginLeft = 0.0f;
    float mMarginRight = 0.0f;
    float mMarginTop = 0.0f;
    float mMarginBottom = 0.0f;
    tButtonEvent mClick;
    tButtonEvent mPress;
    tButtonEvent mRelease;
    int32_t mPressedTouch = -1;
    int32_t mKeyCode = 321;
    int32_t mControllerButton = 0;
};

// A two-state image button: one rectangle of its image for each state. With a radio group (not 0)
// it checks itself and unchecks the other boxes of its group among its siblings. A touch that began
// inside arms it; the next touch end inside toggles it. Registered as "cCheckbox". Main thread only.
class cCheckbox : public cWidget
{
public:
    using tListener = fastdelegate::FastDelegate1<cCheckbox*>;

    cCheckbox();
    // The image through the GUI manager (null for none); the content size is the larger width and
    // the larger height of the two rectangles.
    cCheckbox(const char* imageFile, const sGuiImageRect& unchecked, const sGuiImageRect& checked);

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cCheckbox(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;
    bool onEvent(sGuiEvent& event) override;

    // Sets the state without the changed event; checking a box of a radio group unchecks the rest
    // of its group under the same parent.
    void setChecked(bool checked);
    bool isChecked() const { return mChecked; }
    void setRadioGroup(int32_t group) { mRadioGroup = group; }
    int32_t getRadioGroup() const { return mRadioGroup; }
    bool isArmed() const { return mArmed; }
    cEvent<tListener>& getChangedEvent() { return mChanged; }

private:
    static sClassInfo* sClass;

    bool inside(const sGuiEvent& event);
    void toggle();

    cSmartPtr<cImage> mImage;
    sGuiImageRect mCheckedRect;
    sGuiImageRect mUncheckedRect;
    bool mChecked = false;
    bool mArmed = false;
    cEvent<tListener> mChanged;
    int32_t mRadioGroup = 0;
};

// Draws the rectangle of the image at its own size from the local origin (texture coordinates
// scaled by the image's scale); nothing for an image without texture pixels.
void drawImagePart(cGuiRenderer* renderer, const cWidget& widget, cImage* image, const sGuiImageRect& rect);

} // namespace Tesk
