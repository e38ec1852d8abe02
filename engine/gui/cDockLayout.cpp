/*
 * Fits a design of a given base size to the GUI size with one uniform scale and a position, then
 * measures the safe area and the screen in the node's own units. Both constructors go through
 * init, which does the first layout and subscribes to the screen-changed event; the two setters
 * store their value and lay out again. All of them end in updateLayout, which starts from the
 * current GUI size and insets and sets an absolute scale, so repeated calls do not add up.
 */
#include "engine/gui/cDockLayout.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tesk
{

sClassInfo* cDockLayout::sClass = nullptr;

cDockLayout::cDockLayout()
{
    if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
        mBaseVirtualSize = gui->getSize();
    init();
}

cDockLayout::cDockLayout(int mode, const sGuiVec2& baseVirtualSize, bool useSafeArea)
    : mBaseVirtualSize(baseVirtualSize), mMode(mode), mUseSafeArea(useSafeArea)
{
    init();
}

void cDockLayout::registerClass()
{
    // A second call would append the same properties again, so it stops here.
    if (sClass)
        return;
    sClass = Tesk::registerClass("cDockLayout", "cWidget", &cDockLayout::newInstance);
    sClass->properties.push_back(new cProperty_sGuiVec2("BaseVirtualSize", 0, "", &cDockLayout::getBaseVirtualSize,
                                                        &cDockLayout::setBaseVirtualSize));
    sClass->properties.push_back(
        new cProperty_int("ModeInt", 0, "", &cDockLayout::getModeInt, &cDockLayout::setModeInt));
}

void cDockLayout::init()
{
    setAnchorPoint({0.5f, 0.5f});
    updateLayout();
    // Without a GUI manager there is no event to join; such a layout changes only through the
    // setters or a direct updateLayout call.
    if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
        gui->getScreenChangedEvent().addListener(fastdelegate::MakeDelegate(this, &cDockLayout::updateLayout), this);
}

void cDockLayout::setBaseVirtualSize(const sGuiVec2& size)
{
    mBaseVirtualSize = size;
    updateLayout();
}

void cDockLayout::setModeInt(int mode)
{
    mMode = mode;
    updateLayout();
}

namespace
{

// The scale that fits a base extent into the space; a base of 0 (or less) fits at any scale, which
// the callers read as "no constraint from this axis".
float fitScale(float space, float base)
{
    return base > 0.0f ? space / base : std::numeric_limits<float>::infinity();
}

} // namespace

void cDockLayout::updateLayout()
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    float W = gui ? gui->getSize().x : 1024.0f;
    float H = gui ? gui->getSize().y : 768.0f;
    float L = 0.0f, R = 0.0f, T = 0.0f, B = 0.0f;
    if (mUseSafeArea && gui)
    {
        L = gui->getInsets()[0];
        R = gui->getInsets()[1];
        T = gui->getInsets()[2];
        B = gui->getInsets()[3];
    }
    const sGuiVec2 V = mBaseVirtualSize;

    setAnchorPoint({0.0f, 0.0f});
    // Each axis is fitted to what the insets leave. With a base of 0 x 400 and 600 units of free
    // height, fitInside is min(infinity, 1.5) = 1.5, so the axis with a size decides.
    const float fitWidth = fitScale(W - L - R, V.x);
    const float fitHeight = fitScale(H - T - B, V.y);
    const float fitInside = std::min(fitWidth, fitHeight);
    // A base size of 0 on the axes that decide leaves the layout unscaled instead of dividing by 0.
    auto finite = [](float s) { return std::isfinite(s) ? s : 1.0f; };
    float s = 1.0f;
    switch (mMode)
    {
    case eDockMode::UnscaledDesign:
        W = V.x;
        H = V.y;
        L = R = T = B = 0.0f;
        break;
    case eDockMode::FitHeight:
        s = finite(fitHeight);
        setPosition(L, B);
        break;
    case eDockMode::FitWidth:
        s = finite(fitWidth);
        setPosition(L, B);
        break;
    case eDockMode::FitInsideCentredX:
        s = finite(fitInside);
        // The first term shifts by half the difference of the side insets, the second centres the
        // scaled design on the full width. GUI 1000 x 600, base 500 x 400, left inset 40: s is
        // min(1.92, 1.5) = 1.5, the design is 750 wide and x = 20 + 125 = 145, which puts its
        // middle at 520, the middle of 40 to 1000.
        setPosition((L - R) / 2.0f + (W - V.x * s) / 2.0f, B);
        break;
    case eDockMode::FitInsideBottomLeft:
        s = finite(fitInside);
        setPosition(L, B);
        break;
    case eDockMode::FitInsideCentred:
        s = finite(fitInside);
        setPosition((L - R) / 2.0f + (W - V.x * s) / 2.0f, (B - T) / 2.0f + (H - V.y * s) / 2.0f);
        break;
    case eDockMode::FitWidthCentredY:
        s = finite(fitWidth);
        setPosition(L, B + (H - V.y * s) / 2.0f);
        break;
    default:
        break;
    }
    setScale(s);

    // Must follow setPosition and setScale: the transform is built from them, and the corners are
    // GUI points converted through it.
    const sGuiTransform toNode = getWorldToNodeTransform();
    mSafeBottomLeft = toNode.apply({L, B});
    mSafeTopRight = toNode.apply({W - R, H - T});
    mScreenBottomLeft = toNode.apply({0.0f, 0.0f});
    mScreenTopRight = toNode.apply({W, H});
    setContentSize(mSafeTopRight - mSafeBottomLeft);
}

} // namespace Tesk
