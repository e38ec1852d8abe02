#include "game/menus/cMessageBox.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"

cMessageBox::cMessageBox(const char* title, const char* message, int type, int flag, float verticalOffset)
    : mTitle(title ? title : ""), mMessage(message ? message : ""), mType(type), mFlag(flag),
      mVerticalOffset(verticalOffset)
{}

void cMessageBox::addButton(const char* text, int tag)
{
    mButtons.push_back({text ? text : "", tag});
}

void cMessageBox::show()
{
    if (mButtons.empty())
        addButton("OK", 0);
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    if (gui && gui->getRootWidget())
        gui->getRootWidget()->addChild(this, kTopZ);
}

void cMessageBox::pressButton(int tag)
{
    // The root's reference keeps the box alive through its own event; the GUI releases it at its
    // next update.
    mButtonEvent.fire(tag);
    removeFromParent();
}
