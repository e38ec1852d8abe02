/*
 * Keeps a tree of reference-counted GUI widgets, steps their actions, routes events through them
 * and draws them. The child list stays sorted by z, and both walks rely on it: visit goes upwards
 * and puts the widget's own draw between negative and non-negative children, while dispatchEvent
 * goes the opposite way. Deletion is delayed: destroy queues a widget in a class-wide list, which
 * deletePendingWidgets empties. Transform setters only mark a cached matrix dirty, and
 * getNodeToParentTransform rebuilds it on demand. registerClass has to run before the property
 * lookups can find anything.
 */
#include "engine/gui/cWidget.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tesk
{

sClassInfo* cWidget::sClass = nullptr;

namespace
{

struct sClassWide
{
    cSmartPtr<cFont> defaultFont;
    cSmartPtr<cGuiMaterial> defaultMaterial;
    // Raw pointers, because the widgets queued here had no references left; mPendingDeletion keeps
    // each from being listed twice.
    std::vector<cWidget*> pending;
};

sClassWide& classWide()
{
    // Built on first use, so it is ready whichever caller comes first.
    static sClassWide state;
    return state;
}

cGuiManager* guiManager()
{
    return cSingleton<cGuiManager>::mSingleton;
}

// Widgets taken out of the tree: the parent's reference goes to the GUI manager until its next
// update (see the class comment); without a manager it goes at once.
void handOver(cSmartPtr<cWidget> widget)
{
    if (cGuiManager* gui = guiManager())
        gui->deferRelease(std::move(widget));
}

// Matches the type tag as well as the name, so asking for "Scale" as a Float2 gives null although
// a Float property of that name exists. It also gives null before registerClass has run.
template <class P> P* findOwnProperty(const char* name, ePropertyType::Enum type)
{
    sClassInfo* info = cWidget::getWidgetClass();
    if (!info || !name)
        return nullptr;
    for (cProperty* property : info->properties)
        if (property->getType() == type && property->getName() == name)
            return dynamic_cast<P*>(property);
    return nullptr;
}

} // namespace

cWidget::cWidget() = default;

cWidget::~cWidget()
{
    // The event queue may still hold a delegate to this widget, which has to go before the object
    // does.
    stopAllActions();
    // A child that someone else still references outlives this widget; without the reset its
    // mParent would point at freed memory.
    for (cSmartPtr<cWidget>& child : mChildren)
        child->mParent = nullptr;
    // Released directly: the children go with their parent in the same deletion pass.
    mChildren.clear();
}

void cWidget::destroy()
{
    // Without a GUI there is no update to wait for.
    if (!guiManager())
    {
        delete this;
        return;
    }
    // A queued widget can be retained and released again before the queue is emptied, which brings
    // it here a second time. A second entry would lead to a double delete.
    if (mPendingDeletion)
        return;
    mPendingDeletion = true;
    classWide().pending.push_back(this);
}

void cWidget::deletePendingWidgets()
{
    // Deleting a widget releases its children, and those left without references are appended to
    // the pending list during the pass. Each round therefore works on a swapped-out batch, as
    // appending to a vector being iterated would invalidate the iteration. A window with one child
    // of its own takes two rounds: the first deletes the window, the second the child.
    std::vector<cWidget*>& pending = classWide().pending;
    while (!pending.empty())
    {
        std::vector<cWidget*> batch;
        batch.swap(pending);
        for (cWidget* widget : batch)
        {
            // Cleared before the count is checked, so that a widget that survives can be queued
            // again later.
            widget->mPendingDeletion = false;
            // Retained again since it was queued: it lives on, and its next release queues it again.
            if (widget->getRefCount() == 0)
                delete widget;
        }
    }
}

size_t cWidget::getPendingCount()
{
    return classWide().pending.size();
}

void cWidget::registerClass()
{
    // A second run would create the class again and add every property twice.
    if (sClass)
        return;
    sClass = Tesk::registerClass("cWidget", "cObject", &cWidget::newInstance);
    using tSetVec2 = void (cWidget::*)(const sGuiVec2&);
    using tSetFloat = void (cWidget::*)(float);
    std::vector<cProperty*>& p = sClass->properties;
    // setPosition is overloaded, so the cast is needed to select the version taking a vector.
    p.push_back(new cProperty_sGuiVec2("Position", 0, "Group:Appearance;Desc:2D Position", &cWidget::getPosition,
                                       static_cast<tSetVec2>(&cWidget::setPosition)));
    p.push_back(new cProperty_sGuiVec2("ContentSize", 0, "Group:Appearance", &cWidget::getContentSize,
                                       &cWidget::setContentSize));
    p.push_back(new cProperty_sGuiVec2("AnchorPoint", 0, "Group:Appearance;Desc:AnchorPoint", &cWidget::getAnchorPoint,
                                       &cWidget::setAnchorPoint));
    p.push_back(new cProperty_float("Rotation", 0, "Group:Appearance;Desc:Rotation (in radians", &cWidget::getRotation,
                                    &cWidget::setRotation));
    // The getter reports x alone while the setter writes both axes: reading this property from a
    // widget scaled (2, 3) and writing it back leaves (2, 2).
    p.push_back(new cProperty_float("Scale", 0, "Group:Appearance;Desc:Uniform scale", &cWidget::getScale,
                                    static_cast<tSetFloat>(&cWidget::setScale)));
    p.push_back(new cProperty_sGuiVec2("ScaleXY", 0, "Group:Appearance;Desc:scale", &cWidget::getScaleXY,
                                       &cWidget::setScaleXY));
    p.push_back(new cProperty_float("Opacity", 0, "Group:Appearance;Desc:Opacity multiplier", &cWidget::getOpacity,
                                    &cWidget::setOpacity));
    // visit pushes this value around the whole subtree; the plain Opacity above is not pushed
    // there.
    p.push_back(new cProperty_float("OpacityHier", 0, "Group:Appearance;Desc:Opacity multiplier for children too",
                                    &cWidget::getOpacityHier, &cWidget::setOpacityHier));
    p.push_back(new cProperty_sGuiColor3f("Color", 0, "Group:Appearance;Desc:Color multiplier", &cWidget::getColor,
                                          &cWidget::setColor));
    p.push_back(new cProperty_bool("Visible", 0, "Group:Appearance;Desc:Visibility", &cWidget::getVisible,
                                   &cWidget::setVisible));
    p.push_back(
        new cProperty_bool("Active", 0, "Group:Appearance;Desc:Active", &cWidget::getActive, &cWidget::setActive));
}

cProperty_float* cWidget::findFloatProperty(const char* name)
{
    return findOwnProperty<cProperty_float>(name, ePropertyType::Float);
}

cProperty_sGuiVec2* cWidget::findVec2Property(const char* name)
{
    return findOwnProperty<cProperty_sGuiVec2>(name, ePropertyType::Float2);
}

cProperty_sGuiColor3f* cWidget::findColorProperty(const char* name)
{
    return findOwnProperty<cProperty_sGuiColor3f>(name, ePropertyType::Float3);
}

cProperty_bool* cWidget::findBoolProperty(const char* name)
{
    return findOwnProperty<cProperty_bool>(name, ePropertyType::Bool);
}

// Each looks its property up on the first call that finds it and keeps it for the program's life.
#define TESK_CACHED_PROPERTY(getter, type, finder, name)                                                               \
    type* cWidget::getter()                                                                                            \
    {                                                                                                                  \
        static type* cached = nullptr;                                                                                 \
        if (!cached)                                                                                                   \
            cached = finder(name);                                                                                     \
        return cached;                                                                                                 \
    }
TESK_CACHED_PROPERTY(getPropertyRotation, cProperty_float, findFloatProperty, "Rotation")
TESK_CACHED_PROPERTY(getPropertyOpacity, cProperty_float, findFloatProperty, "Opacity")
TESK_CACHED_PROPERTY(getPropertyScale, cProperty_float, findFloatProperty, "Scale")
TESK_CACHED_PROPERTY(getPropertyPosition, cProperty_sGuiVec2, findVec2Property, "Position")
TESK_CACHED_PROPERTY(getPropertyScaleXY, cProperty_sGuiVec2, findVec2Property, "ScaleXY")
TESK_CACHED_PROPERTY(getPropertyColor, cProperty_sGuiColor3f, findColorProperty, "Color")
TESK_CACHED_PROPERTY(getPropertyVisible, cProperty_bool, findBoolProperty, "Visible")
#undef TESK_CACHED_PROPERTY

void cWidget::setPosition(const sGuiVec2& position)
{
    mPosition = position;
    markTransformDirty();
}

void cWidget::setRotation(float radians)
{
    mRotation = radians;
    markTransformDirty();
}

void cWidget::setScale(float scale)
{
    mScale = {scale, scale};
    markTransformDirty();
}

void cWidget::setScaleXY(const sGuiVec2& scale)
{
    mScale = scale;
    markTransformDirty();
}

void cWidget::setScaleX(float scale)
{
    mScale.x = scale;
    markTransformDirty();
}

void cWidget::setScaleY(float scale)
{
    mScale.y = scale;
    markTransformDirty();
}

void cWidget::updateAnchorOffset()
{
    // Kept with its fraction: anchor (0.5, 0.5) and size (101, 40) give (50.5, 20). The transforms
    // truncate it to (50, 20) when they use it.
    mAnchorOffset = {mAnchorPoint.x * mContentSize.x, mAnchorPoint.y * mContentSize.y};
    markTransformDirty();
}

void cWidget::setAnchorPoint(const sGuiVec2& anchor)
{
    if (anchor == mAnchorPoint)
        return;
    mAnchorPoint = anchor;
    updateAnchorOffset();
}

void cWidget::setContentSize(const sGuiVec2& size)
{
    if (size == mContentSize)
        return;
    mContentSize = size;
    updateAnchorOffset();
}

cGuiMaterial* cWidget::getMaterial() const
{
    // Resolved at each call, so a new default reaches every widget without its own material at
    // once. The result is null when neither is set.
    return mMaterial ? mMaterial.get() : classWide().defaultMaterial.get();
}

void cWidget::setMaterial(cGuiMaterial* material)
{
    mMaterial = material;
}

void cWidget::setFlags(uint32_t mask, bool on)
{
    // Keeps just the bits that will flip: with flags 0x13, switching on mask 0x9 gives 0x8,
    // because 0x1 is already set. When nothing flips, the hook is not called.
    const uint32_t changing = on ? mask & ~mFlags : mask & mFlags;
    if (changing)
        onFlagsChanged(changing, on);
    // Reads mFlags again after the hook, so changes the hook made to bits outside the mask
    // survive.
    mFlags = on ? mFlags | mask : mFlags & ~mask;
}

void cWidget::setVisible(bool visible)
{
    mFlags = visible ? mFlags | eWidgetFlags::Visible : mFlags & ~uint32_t(eWidgetFlags::Visible);
}

void cWidget::setActive(bool active)
{
    mFlags = active ? mFlags | eWidgetFlags::Active : mFlags & ~uint32_t(eWidgetFlags::Active);
}

void cWidget::insertChild(cSmartPtr<cWidget> child, int32_t z)
{
    // Finds the first child with a greater z, which places the new one behind its equals: z 1 goes
    // to index 3 in a list of 0, 1, 1, 3. The search needs a sorted list, so the z of a listed
    // child must change through reorderChild only.
    auto at = std::upper_bound(mChildren.begin(), mChildren.end(), z,
                               [](int32_t value, const cSmartPtr<cWidget>& c) { return value < c->mZ; });
    child->mZ = z;
    child->mParent = this;
    mChildren.insert(at, std::move(child));
}

cSmartPtr<cWidget> cWidget::takeChild(size_t index)
{
    // The index must be valid. The reference is moved out before the slot is erased, so erasing
    // releases nothing.
    cSmartPtr<cWidget> child = std::move(mChildren[index]);
    mChildren.erase(mChildren.begin() + std::ptrdiff_t(index));
    child->mParent = nullptr;
    return child;
}

void cWidget::addChild(cWidget* child, int32_t z)
{
    if (!child)
    {
        logMessage(kLogError, "Argument must be non-nil");
        return;
    }
    // A widget has a single mParent, so being in two lists would leave one of them with a child
    // that does not point back.
    if (child->mParent)
    {
        logMessage(kLogError, "child already added. It can't be added again");
        return;
    }
    if (z == kTopZ)
    {
        // Starting from 0 makes the result at least 1, even above children that are all negative.
        // Children at -5, 2 and 7, the last with NotOnTop, give 3, so the new child still lies
        // below the one at 7.
        int32_t highest = 0;
        for (const cSmartPtr<cWidget>& c : mChildren)
            if (!c->hasFlags(eWidgetFlags::NotOnTop))
                highest = std::max(highest, c->mZ);
        // reorderChild stores kTopZ as it is given, so a child may already have that value, and
        // adding 1 would overflow.
        z = highest == kTopZ ? kTopZ : highest + 1;
    }
    // The parent's reference is taken only here; a child refused above is not retained.
    insertChild(cSmartPtr<cWidget>(child), z);
}

void cWidget::addChildWithTag(cWidget* child, int32_t z, int32_t tag)
{
    addChild(child, z);
    // A child refused because another widget holds it keeps its old tag.
    if (child && child->mParent == this)
        child->mTag = tag;
}

void cWidget::removeChild(cWidget* child)
{
    for (size_t i = 0; i < mChildren.size(); ++i)
    {
        if (mChildren[i].get() == child)
        {
            // The list has shifted after this, so the loop must end here. A widget that is not a
            // child, or null, matches nothing and is ignored.
            handOver(takeChild(i));
            return;
        }
    }
}

void cWidget::removeChildByTag(int32_t tag)
{
    // kNoTag is what untagged children carry, so letting it through would remove the first of
    // them.
    if (tag == kNoTag)
    {
        logMessage(kLogError, "Invalid tag");
        return;
    }
    if (cWidget* child = getChildByTag(tag))
        removeChild(child);
}

void cWidget::removeAllChildren()
{
    std::vector<cSmartPtr<cWidget>> children;
    // The member list is emptied before any reference is given away, so code that runs on a
    // release finds no half-removed children.
    children.swap(mChildren);
    for (cSmartPtr<cWidget>& child : children)
    {
        child->mParent = nullptr;
        handOver(std::move(child));
    }
}

void cWidget::removeFromParent()
{
    if (mParent)
        mParent->removeChild(this);
}

// Even an unchanged z moves the child: with A and B both at 0, reordering A to 0 gives B, A, and A
// is then drawn over B. Unlike in addChild, kTopZ is stored literally.
void cWidget::reorderChild(cWidget* child, int32_t z)
{
    if (!child)
    {
        logMessage(kLogError, "Child must be non-nil");
        return;
    }
    for (size_t i = 0; i < mChildren.size(); ++i)
    {
        if (mChildren[i].get() == child)
        {
            // The reference moves from the list into the new place: the count never drops.
            insertChild(takeChild(i), z);
            return;
        }
    }
}

cWidget* cWidget::getChildByTag(int32_t tag) const
{
    for (const cSmartPtr<cWidget>& child : mChildren)
        if (child->mTag == tag)
            return child.get();
    return nullptr;
}

cWidget* cWidget::findChildByTag(int32_t tag) const
{
    if (cWidget* direct = getChildByTag(tag))
        return direct;
    // Depth first from here on: a match deep under the first child wins over one directly under
    // the second.
    for (const cSmartPtr<cWidget>& child : mChildren)
        if (cWidget* found = child->findChildByTag(tag))
            return found;
    return nullptr;
}

void cWidget::runAction(cGuiAction* action)
{
    if (!action)
    {
        logMessage(kLogError, "Argument must be non-nil");
        return;
    }
    // One queued event steps all actions of the widget, so it is added only when the list goes
    // from empty to filled.
    if (mActions.empty())
        if (cGuiManager* gui = guiManager())
            gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cWidget::updateActions), this, 0, 0.0f);
    // Listed before start is called, so an action started from within start finds the list filled
    // and does not add the event again.
    mActions.emplace_back(action);
    action->setTarget(this);
    action->start();
}

void cWidget::runActions(int count, cGuiAction* const* actions)
{
    if (count < 2 || !actions)
    {
        // A single action needs no group. A count of 0 or a null array passes null on, which
        // runAction logs.
        runAction(count > 0 && actions ? actions[0] : nullptr);
        return;
    }
    auto* group = new cGuiActionGroup();
    for (int i = 0; i < count; ++i)
        group->addAction(actions[i]);
    runAction(group);
}

void cWidget::updateActions(float dt)
{
    // A step may remove this widget from the tree and drop its last reference; this one keeps it
    // alive to the end of the pass. Declared first, it also outlives the finished actions released
    // on return.
    cSmartPtr<cWidget> hold(this);
    const uint32_t generation = mActionGeneration;
    std::vector<cSmartPtr<cGuiAction>> kept;
    // By index: actions run while stepping are stepped in the same pass.
    for (size_t i = 0; i < mActions.size() && generation == mActionGeneration; ++i)
    {
        // A copy, not a reference into the list: a step that runs another action may reallocate
        // the list, and one that calls stopAllActions empties it.
        cSmartPtr<cGuiAction> action = mActions[i];
        if (!action->step(dt))
            kept.push_back(std::move(action));
    }
    // stopAllActions ran meanwhile: what runs now was started after it.
    if (generation != mActionGeneration)
        return;
    // With three actions of which the second has finished, the list becomes the first and third;
    // the old list, now in kept, is released on return.
    mActions.swap(kept);
    if (mActions.empty())
        if (cGuiManager* gui = guiManager())
            gui->getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cWidget::updateActions));
}

void cWidget::stopAllActions()
{
    // Tells an updateActions pass further up the call stack that its collected list is out of
    // date, so it does not bring stopped actions back.
    ++mActionGeneration;
    if (mActions.empty())
        return;
    if (cGuiManager* gui = guiManager())
        gui->getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cWidget::updateActions));
    // The actions are released when this local goes out of scope, by which time the member list is
    // already empty and usable.
    std::vector<cSmartPtr<cGuiAction>> stopped;
    stopped.swap(mActions);
}

void cWidget::setEventHandler(const tEventHandler& handler, cWeakPtrBase* owner)
{
    mHandler = handler;
    // Held weakly, so the handler does not keep its owner alive; handleEvent checks it before each
    // call.
    mHandlerOwner = handler.empty() ? nullptr : owner;
}

void cWidget::setEventHandler(bool (*handler)(cWidget*, sGuiEvent&))
{
    setEventHandler(tEventHandler(handler), getStaticOwner());
}

bool cWidget::handleEvent(sGuiEvent& event)
{
    if (mHandler.empty())
        return onEvent(event);
    // Returning false lets the dispatch go on to the widgets below.
    if (!mHandlerOwner.isValid())
        return false;
    tEventHandler handler = mHandler; // the call may replace the handler
    return handler(this, event);
}

bool cWidget::dispatchEvent(sGuiEvent& event)
{
    // The lists are read afresh at every step: a handler may add or remove children of any widget
    // that is dispatching, so an index past the end is pulled back to the end.
    constexpr uint32_t kReachable = eWidgetFlags::Visible | eWidgetFlags::Active;
    // Both bits are required, so a hidden or inactive child shuts out its whole subtree. The flags
    // of the widget that dispatches are not checked here, only those of its children.
    auto offer = [&event](cWidget* child) { return child->hasFlags(kReachable) && child->dispatchEvent(event); };

    for (size_t i = mChildren.size(); i-- > 0;)
    {
        if (i >= mChildren.size())
        {
            // The loop's decrement then lands on the last child: if a handler cut the list to 2
            // while i was 4, i becomes 2 and the next step looks at index 1.
            i = mChildren.size();
            continue;
        }
        cWidget* child = mChildren[i].get();
        // The list is sorted, so everything before this child is negative too and has its turn
        // after the widget itself.
        if (child->mZ < 0)
            break;
        if (offer(child))
            return true;
    }
    if (handleEvent(event))
        return true;
    for (size_t i = mChildren.size(); i-- > 0;)
    {
        if (i >= mChildren.size())
        {
            i = mChildren.size();
            continue;
        }
        cWidget* child = mChildren[i].get();
        if (child->mZ >= 0)
            continue;
        if (offer(child))
            return true;
    }
    return false;
}

const sGuiTransform& cWidget::getNodeToParentTransform()
{
    if (mFlags & eWidgetFlags::TransformDirty)
    {
        // Whole units: what a hit test sees may be up to one unit off the drawn place.
        sGuiTransform t = sGuiTransform::translation(std::trunc(mPosition.x), std::trunc(mPosition.y));
        // The steps apply to a point in reverse: the anchor is moved to the origin, then scale,
        // rotation and position follow. Position (10.7, 20.2), scale 2, no rotation and anchor
        // offset (50.5, 20) take the node's origin to (10 - 100, 20 - 40) = (-90, -20). The angle
        // is negated because positive rotation is clockwise.
        t.rotate(-mRotation);
        t.scale(mScale.x, mScale.y);
        t.translate(-std::trunc(mAnchorOffset.x), -std::trunc(mAnchorOffset.y));
        mNodeToParent = t;
        mFlags &= ~uint32_t(eWidgetFlags::TransformDirty);
    }
    return mNodeToParent;
}

sGuiTransform cWidget::getNodeToWorldTransform()
{
    // Only each widget's own step is cached and the chain is multiplied anew, so moving a parent
    // need not mark its descendants dirty.
    sGuiTransform t = getNodeToParentTransform();
    for (cWidget* p = mParent; p; p = p->mParent)
        t.concatenateParent(p->getNodeToParentTransform());
    return t;
}

sGuiTransform cWidget::getWorldToNodeTransform()
{
    return getNodeToWorldTransform().inverse();
}

sGuiVec2 cWidget::convertToNodeSpace(const sGuiVec2& worldPoint)
{
    return getWorldToNodeTransform().apply(worldPoint);
}

sGuiVec2 cWidget::convertToWorldSpace(const sGuiVec2& nodePoint)
{
    return getNodeToWorldTransform().apply(nodePoint);
}

void cWidget::applyTransform(cGuiRenderer* renderer) const
{
    // Same order of steps as getNodeToParentTransform, but with the position untruncated. Steps
    // that would change nothing are left out, and a widget without any transform does not touch
    // the matrix.
    sGuiTransform t;
    if (mPosition.x != 0.0f || mPosition.y != 0.0f)
        t.translate(mPosition.x, mPosition.y);
    if (mRotation != 0.0f)
        t.rotate(-mRotation);
    if (mScale.x != 1.0f || mScale.y != 1.0f)
        t.scale(mScale.x, mScale.y);
    // Whole units, as for hit tests: an odd-sized picture centred on its anchor would otherwise lie
    // half a pixel off, one row and column of it drawn twice and the opposite ones lost.
    if (std::trunc(mAnchorOffset.x) != 0.0f || std::trunc(mAnchorOffset.y) != 0.0f)
        t.translate(-std::trunc(mAnchorOffset.x), -std::trunc(mAnchorOffset.y));
    if (!t.isIdentity())
        renderer->multMatrix(cGuiMatrixStacks::kModelView, t);
}

void cWidget::visit(cGuiRenderer* renderer)
{
    // Has to come before the pushes, which are matched by the pops at the end.
    if (!getVisible() || !renderer)
        return;
    renderer->pushMatrix(cGuiMatrixStacks::kModelView);
    renderer->pushOpacity(mOpacityHier);
    applyTransform(renderer);
    // The size is read afresh at each step, so a draw that changes the tree never reads past the end.
    size_t i = 0;
    // Stops at the first child with z of 0 or more; i is kept, so the loop after draw goes on from
    // there.
    for (; i < mChildren.size() && mChildren[i]->mZ < 0; ++i)
        mChildren[i]->visit(renderer);
    draw(renderer);
    for (; i < mChildren.size(); ++i)
        mChildren[i]->visit(renderer);
    renderer->popOpacity();
    renderer->popMatrix(cGuiMatrixStacks::kModelView);
}

void cWidget::setDefaultFont(cFont* font)
{
    classWide().defaultFont = font;
}

cFont* cWidget::getDefaultFont()
{
    return classWide().defaultFont.get();
}

void cWidget::setDefaultFontFilename(const char* name)
{
    // Without a GUI manager the current default stays; otherwise the result of loadFont replaces
    // it.
    if (cGuiManager* gui = guiManager())
        setDefaultFont(gui->loadFont(name));
}

void cWidget::setDefaultMaterial(cGuiMaterial* material)
{
    classWide().defaultMaterial = material;
}

cGuiMaterial* cWidget::getDefaultMaterial()
{
    return classWide().defaultMaterial.get();
}

void cWidget::setDefaultMaterialFilename(const char* name)
{
    // Takes effect at once for widgets without their own material, as getMaterial looks the
    // default up on each call.
    if (cGuiManager* gui = guiManager())
        setDefaultMaterial(gui->loadMaterial(name));
}

} // namespace Tesk
