#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cObject.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/sGuiEvent.h"

#include <cstdint>
#include <vector>

namespace Tesk
{

// A node of the GUI's widget tree. Minimal for now: children with z order and tags, placement,
// rotation, colour and opacity, a touch handler and running actions; drawing and the routing of
// input to widgets arrive with the widget system.
// Widgets are reference-counted; a parent holds a reference to each child. Main thread only.
class cWidget : public cObject
{
public:
    static constexpr int32_t kTopZ = 0x7fffffff;

    // Handler of the events that reach a widget; true consumes the event.
    using tTouchHandler = fastdelegate::FastDelegate2<cWidget*, sGuiEvent&, bool>;

    cWidget() = default;
    ~cWidget() override;

    // Registers the class "cWidget" (base "cObject") with its reflected properties; once.
    static void registerClass();
    static cObject* newInstance() { return new cWidget(); }
    sClassInfo* getClass() const override { return sClass; }
    // The reflected float property "Rotation" (radians), looked up on first use and kept; null
    // before the widget classes are registered.
    static cProperty_float* getPropertyRotation();

    // z kTopZ puts the child above every existing one; equal z keep insertion order.
    void addChild(cWidget* child, int32_t z);
    void addChildWithTag(cWidget* child, int32_t z, int32_t tag);
    // Removes the first direct child with the tag; nothing when none has it.
    void removeChildByTag(int32_t tag);
    void removeChild(cWidget* child);
    cWidget* getChildByTag(int32_t tag) const;
    void removeFromParent();
    cWidget* getParent() const { return mParent; }
    size_t getChildCount() const { return mChildren.size(); }
    cWidget* getChild(size_t index) const { return mChildren[index].widget.get(); }

    void setPosition(float x, float y)
    {
        mX = x;
        mY = y;
    }
    void setScale(float s) { mScale = s; }
    // Radians.
    float getRotation() const { return mRotation; }
    void setRotation(float radians) { mRotation = radians; }
    float getX() const { return mX; }
    float getY() const { return mY; }
    float getScale() const { return mScale; }
    int32_t getTag() const { return mTag; }
    void setTag(int32_t tag) { mTag = tag; }

    // The handler is called only while `target` lives.
    void setTouchHandler(const tTouchHandler& handler, cWeakPtrBase* target);
    // An event that reached the widget: the handler's answer (true consumes it); false without a
    // handler or once its target has died.
    bool callTouchHandler(sGuiEvent& event);

    // Makes the widget the action's target, starts it and steps it every frame from the GUI event
    // queue until it finishes (then it is released). A null action is logged and ignored.
    void runAction(cGuiAction* action);
    // Releases every running action without finishing it.
    void stopAllActions();
    size_t getActionCount() const { return mActions.size(); }

    float mColor[3] = {1.0f, 1.0f, 1.0f};
    float mOpacity = 1.0f;

private:
    static sClassInfo* sClass;

    void updateActions(float dt);

    struct sChild
    {
        cSmartPtr<cWidget> widget;
        int32_t z;
    };
    std::vector<sChild> mChildren; // ascending z
    cWidget* mParent = nullptr;
    float mX = 0.0f;
    float mY = 0.0f;
    float mScale = 1.0f;
    float mRotation = 0.0f;
    int32_t mTag = -1;
    tTouchHandler mTouchHandler;
    cWeakPtr<cWeakPtrBase> mTouchTarget;
    std::vector<cSmartPtr<cGuiAction>> mActions;
};

// A full-screen layout that scales a design of its base size to the GUI size by its mode.
class cDockLayout : public cWidget
{
public:
    // Base size = the current GUI size, mode 0, no safe area.
    cDockLayout();
    cDockLayout(int mode, float baseWidth, float baseHeight, bool useSafeArea);

    int getMode() const { return mMode; }
    float getBaseWidth() const { return mBaseWidth; }
    float getBaseHeight() const { return mBaseHeight; }
    bool getUseSafeArea() const { return mUseSafeArea; }

private:
    int mMode = 0;
    float mBaseWidth = 0.0f;
    float mBaseHeight = 0.0f;
    bool mUseSafeArea = false;
};

} // namespace Tesk
