/*
 * Shows a plain window with a name and up to two buttons, all taken from a descriptor. A tap goes
 * through onButton to the dock, which opens another window or starts a race; onBack leads to the
 * window named as the way back. Without a dock the window still shows but leads nowhere.
 */
#include "game/menus/cStandInWindow.h"

#include "engine/core/FastDelegate.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"

// Null texts become empty strings, but build tests the descriptor's own pointers, so an empty,
// non-null caption still makes a button.
cStandInWindow::cStandInWindow(IDock* dock, const sStandInWindowDesc& desc)
    : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, Tesk::sGuiVec2(960.0f, 640.0f), true), mDock(dock),
      mDesc(desc), mName(desc.name ? desc.name : ""), mTitle(desc.title ? desc.title : ""),
      mCaption(desc.caption ? desc.caption : ""), mOpens(desc.opens ? desc.opens : ""),
      mBackTo(desc.backTo ? desc.backTo : ""), mOtherCaption(desc.otherCaption ? desc.otherCaption : ""),
      mOtherOpens(desc.otherOpens ? desc.otherOpens : "")
{
    build();
}

void cStandInWindow::build()
{
    // Clearing first lets build run again without doubling the widgets.
    removeAllChildren();
    auto* name = new Tesk::cLabel(Tesk::sGuiText(mName.c_str(), true), "fonts/font.fnt");
    name->setAnchorPoint(Tesk::sGuiVec2(0.5f, 0.5f));
    name->setPosition(480.0f, 440.0f);
    addChild(name, 0);
    if (mDesc.caption)
        addButton(mCaption, 480.0f, 320.0f, 1);
    if (mDesc.otherCaption)
        addButton(mOtherCaption, 480.0f, 200.0f, 2);
}

void cStandInWindow::addButton(const std::string& text, float x, float y, int32_t tag)
{
    auto* button = new Tesk::cButton("images/button.png");
    button->setAnchorPoint(Tesk::sGuiVec2(0.5f, 0.5f));
    button->setPosition(x, y);
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cStandInWindow::onButton), this);
    addChildWithTag(button, 0, tag);
    auto* caption = new Tesk::cLabel(Tesk::sGuiText(text.c_str(), true), "fonts/font.fnt");
    caption->setAnchorPoint(Tesk::sGuiVec2(0.5f, 0.5f));
    // A child's position is relative to its parent, so half the button's size centres the caption.
    caption->setPosition(button->getContentSize().x * 0.5f, button->getContentSize().y * 0.5f);
    button->addChild(caption, 1);
}

void cStandInWindow::show()
{
    setVisible(true);
}

void cStandInWindow::hide(bool remove)
{
    if (remove)
        removeFromParent();
    else
        setVisible(false);
}

// Does nothing without a dock or a window to go back to.
void cStandInWindow::onBack()
{
    if (!mDock || mBackTo.empty())
        return;
    mDock->openWindow(mBackTo.c_str());
    // Back on the farm its camera returns to the overview, as the real windows' back does.
    if (IGarageHub* world = mDock->getGarageWorld(); world && mBackTo == "garage")
        world->focusSpot(IGarageHub::kSpotOverview, true);
}

void cStandInWindow::onButton(Tesk::cWidget* button)
{
    if (!mDock)
        return;
    // Tag 2 is the second button. Any other tag, or a null button, takes the first button's path,
    // where a window to open wins over a race and a negative raceMode means no race; 0 is a valid
    // mode.
    const int32_t tag = button ? button->getTag() : 0;
    if (tag == 2)
    {
        if (!mOtherOpens.empty())
            mDock->openWindow(mOtherOpens.c_str());
    }
    else if (!mOpens.empty())
        mDock->openWindow(mOpens.c_str());
    else if (mDesc.raceMode >= 0)
        mDock->startRace(mDesc.raceMode);
}
