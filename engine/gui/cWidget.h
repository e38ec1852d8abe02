#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cObject.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/gui/sGuiTypes.h"

#include <cstdint>
#include <vector>

namespace Tesk
{

class cGuiRenderer;

// Flag bits of a widget. Bits 0x4, 0x20, 0x40 and 0x200 are reserved: some classes set them, nothing
// reads them.
struct eWidgetFlags
{
    enum Enum : uint32_t
    {
        Visible = 0x1,         // drawn with its subtree; input needs Visible and Active
        Active = 0x2,          // receives input
        Focused = 0x8,         // reached by key and controller activation
        TransformDirty = 0x10, // the cached node-to-parent transform must be rebuilt
        NotOnTop = 0x80,       // ignored when addChild computes an on-top z
        Clip = 0x400,          // a scroll area clips its children
    };
};

// The node of the retained-mode GUI: a 2D transform (position, rotation, scale, anchor), a colour
// and opacity, flags, a material, z-ordered children with tags, an optional event handler and the
// actions that animate it. Every sprite, label, button, window and layout derives from it.
//
// Lifetime: widgets are reference-counted; a parent holds one reference to each child. A widget
// whose last reference goes reads as dead through its weak references at once and is deleted at the
// next GUI update, so a widget may remove itself, or its window, inside its own handler or action.
// Taking a child out of its parent hands the parent's reference to the GUI manager, which drops it at
// its next update: a widget moved to another parent or reordered within the same frame never reaches
// a count of 0, and its weak references (queued actions, listeners) keep working.
//
// Coordinates: GUI units, y up; the position is in the parent's space. Main thread only.
class cWidget : public cObject
{
public:
    static constexpr int32_t kTopZ = 0x7fffffff;
    static constexpr int32_t kNoTag = -1;

    // (widget, event) -> true when the event was consumed.
    using tEventHandler = fastdelegate::FastDelegate2<cWidget*, sGuiEvent&, bool>;

    cWidget();
    ~cWidget() override;

    // Queues the widget for deletion at the next GUI update (deletes it at once while no GUI manager
    // exists). Subclasses never override it.
    void destroy() final;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cWidget(); }
    // Registers "cWidget" with its properties; once per program.
    static void registerClass();
    static sClassInfo* getWidgetClass() { return sClass; }

    // The widget itself, in its local space; nothing in cWidget.
    virtual void draw(cGuiRenderer* renderer) {}
    // The subtree: children with z < 0, then draw, then the others, inside the widget's transform.
    virtual void visit(cGuiRenderer* renderer);
    // The widget's own reaction to an event; true consumes it. Nothing in cWidget.
    virtual bool onEvent(sGuiEvent& event) { return false; }
    // Routes an event through the subtree, topmost first (see cWidget.cpp).
    virtual bool dispatchEvent(sGuiEvent& event);
    // Called by setFlags before the bits change, with the bits that change.
    virtual void onFlagsChanged(uint32_t changedBits, bool set) {}

    // Transform; every setter marks the cached transform dirty.
    const sGuiVec2& getPosition() const { return mPosition; }
    void setPosition(const sGuiVec2& position);
    void setPosition(float x, float y) { setPosition(sGuiVec2(x, y)); }
    // Radians; a positive value turns the widget clockwise on screen.
    float getRotation() const { return mRotation; }
    void setRotation(float radians);
    // The x scale.
    float getScale() const { return mScale.x; }
    // Both axes.
    void setScale(float scale);
    const sGuiVec2& getScaleXY() const { return mScale; }
    void setScaleXY(const sGuiVec2& scale);
    void setScaleX(float scale);
    void setScaleY(float scale);
    // Fractions of the content size; (0, 0) is the bottom-left corner.
    const sGuiVec2& getAnchorPoint() const { return mAnchorPoint; }
    void setAnchorPoint(const sGuiVec2& anchor);
    const sGuiVec2& getContentSize() const { return mContentSize; }
    void setContentSize(const sGuiVec2& size);
    // Anchor point * content size.
    const sGuiVec2& getAnchorOffset() const { return mAnchorOffset; }

    // Appearance.
    float getOpacity() const { return mOpacity; }
    void setOpacity(float opacity) { mOpacity = opacity; }
    float getOpacityHier() const { return mOpacityHier; }
    void setOpacityHier(float opacity) { mOpacityHier = opacity; }
    const sGuiColor3f& getColor() const { return mColor; }
    void setColor(const sGuiColor3f& color) { mColor = color; }
    // The own material, else the class-wide default one.
    cGuiMaterial* getMaterial() const;
    void setMaterial(cGuiMaterial* material);

    // Flags. setVisible and setActive change one bit without notification; setFlags tells
    // onFlagsChanged about the bits that actually change.
    uint32_t getFlags() const { return mFlags; }
    bool hasFlags(uint32_t mask) const { return (mFlags & mask) == mask; }
    void setFlags(uint32_t mask, bool on);
    bool getVisible() const { return hasFlags(eWidgetFlags::Visible); }
    void setVisible(bool visible);
    bool getActive() const { return hasFlags(eWidgetFlags::Active); }
    void setActive(bool active);

    // Children, sorted by z ascending; equal z keep their insertion order. z kTopZ puts the child
    // above the children that lack NotOnTop (at least 1). Misuse is logged and ignored.
    void addChild(cWidget* child, int32_t z);
    void addChildWithTag(cWidget* child, int32_t z, int32_t tag);
    void removeChild(cWidget* child);
    // The first direct child with the tag; kNoTag is refused ("Invalid tag").
    void removeChildByTag(int32_t tag);
    void removeAllChildren();
    void removeFromParent();
    // Moves a child to z among its siblings (after those of equal z); others are left alone.
    void reorderChild(cWidget* child, int32_t z);
    // The first direct child with the tag, or null.
    cWidget* getChildByTag(int32_t tag) const;
    // The direct children first, then each child's subtree in order; null when none has the tag.
    cWidget* findChildByTag(int32_t tag) const;
    cWidget* getParent() const { return mParent; }
    size_t getChildCount() const { return mChildren.size(); }
    cWidget* getChild(size_t index) const { return index < mChildren.size() ? mChildren[index].get() : nullptr; }
    int32_t getZ() const { return mZ; }
    int32_t getTag() const { return mTag; }
    void setTag(int32_t tag) { mTag = tag; }

    // Actions: runAction makes the widget the target, starts the action and steps it every GUI
    // update until it finishes (then it is released). runActions runs several side by side.
    void runAction(cGuiAction* action);
    void runActions(int count, cGuiAction* const* actions);
    // Releases every running action without finishing it.
    void stopAllActions();
    size_t getActionCount() const { return mActions.size(); }

    // Event handler: called while `owner` lives, in place of onEvent; once the owner has died the
    // widget consumes nothing and onEvent is not called either. An empty delegate removes it.
    void setEventHandler(const tEventHandler& handler, cWeakPtrBase* owner);
    // A plain function as handler, owned by the program (it never dies).
    void setEventHandler(bool (*handler)(cWidget*, sGuiEvent&));
    // The widget's own turn in a dispatch: the handler, else onEvent.
    bool handleEvent(sGuiEvent& event);
    // The handler modal windows install: consumes every event.
    static bool swallowAllEvents(cWidget* widget, sGuiEvent& event) { return true; }

    // Spaces. Hit tests and conversions use the position and anchor offset truncated to whole
    // units; drawing uses the exact position and the whole anchor offset (an odd-sized picture
    // centred on its anchor stays on whole pixels). "World" is the root's parent space (GUI units).
    const sGuiTransform& getNodeToParentTransform();
    sGuiTransform getNodeToWorldTransform();
    // A squashed widget (|determinant| below 1e-4) converts as the identity.
    sGuiTransform getWorldToNodeTransform();
    sGuiVec2 convertToNodeSpace(const sGuiVec2& worldPoint);
    sGuiVec2 convertToWorldSpace(const sGuiVec2& nodePoint);
    // Multiplies the renderer's model-view matrix by the drawing transform.
    void applyTransform(cGuiRenderer* renderer) const;

    // Class-wide defaults of every widget without its own material or font; kept until changed.
    static void setDefaultFont(cFont* font);
    static cFont* getDefaultFont();
    // Loads the name as a font (failure reported) and makes it the default.
    static void setDefaultFontFilename(const char* name);
    static void setDefaultMaterial(cGuiMaterial* material);
    static cGuiMaterial* getDefaultMaterial();
    static void setDefaultMaterialFilename(const char* name);
    // Deletes the widgets queued since the last call whose count is still 0, and those their
    // deletion releases. The GUI manager's update runs it.
    static void deletePendingWidgets();
    static size_t getPendingCount();

    // The properties of the class "cWidget" itself (not of subclasses) by exact name and type, or
    // null. The getters below look theirs up once and keep the pointer.
    static cProperty_float* findFloatProperty(const char* name);
    static cProperty_sGuiVec2* findVec2Property(const char* name);
    static cProperty_sGuiColor3f* findColorProperty(const char* name);
    static cProperty_bool* findBoolProperty(const char* name);
    static cProperty_float* getPropertyRotation();
    static cProperty_float* getPropertyOpacity();
    static cProperty_float* getPropertyScale();
    static cProperty_sGuiVec2* getPropertyPosition();
    static cProperty_sGuiVec2* getPropertyScaleXY();
    static cProperty_sGuiColor3f* getPropertyColor();
    static cProperty_bool* getPropertyVisible();

private:
    static sClassInfo* sClass;

    void markTransformDirty() { mFlags |= eWidgetFlags::TransformDirty; }
    void updateAnchorOffset();
    // Inserts a retained child after the children of z or less.
    void insertChild(cSmartPtr<cWidget> child, int32_t z);
    // Takes the child out of the list; the returned reference is the parent's.
    cSmartPtr<cWidget> takeChild(size_t index);
    void updateActions(float dt);

    cSmartPtr<cGuiMaterial> mMaterial;
    float mRotation = 0.0f;
    sGuiVec2 mScale{1.0f, 1.0f};
    sGuiVec2 mPosition;
    uint32_t mFlags = eWidgetFlags::Visible | eWidgetFlags::Active | eWidgetFlags::TransformDirty;
    sGuiVec2 mAnchorOffset;
    sGuiVec2 mAnchorPoint;
    sGuiVec2 mContentSize;
    sGuiTransform mNodeToParent;
    sGuiColor3f mColor;
    float mOpacity = 1.0f;
    float mOpacityHier = 1.0f;
    cWeakPtr<cWeakPtrBase> mHandlerOwner;
    tEventHandler mHandler;
    int32_t mZ = 0;
    std::vector<cSmartPtr<cWidget>> mChildren;
    std::vector<cSmartPtr<cGuiAction>> mActions;
    uint32_t mActionGeneration = 0; // bumped by stopAllActions, so a pass in progress drops its list
    cWidget* mParent = nullptr;
    int32_t mTag = kNoTag;
    bool mPendingDeletion = false;
};

} // namespace Tesk
