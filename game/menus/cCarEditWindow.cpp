/*
 * Runs the car editor's controls on top of the garage world: it chooses a tool, a palette slot and
 * a brush colour, hands them to the hub, and receives picked colours and the undo state back as
 * the hub's delegate. mSlots is the palette and mCurrentSlot the chosen entry; after a change to
 * either, refreshColors registers the slot with the body, sets the brush and redraws the swatches.
 * The dock, world and body can be absent, so they are looked up and tested at use. The tool menu
 * and help overlays exist as children while they are open, and finding their tag is the test for
 * that.
 */
#include "game/menus/cCarEditWindow.h"

#include "engine/core/cConfig.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cTimer.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/sGuiEvent.h"
#include "game/data/CatalogBody.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cCarEditPaletteWindow.h"
#include "game/menus/cMessageBox.h"
#include "game/online/cShareSheet.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelEditing.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Can be null, so callers test the result before using it.
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

using Tesk::sGuiImageRect;
using Tesk::sGuiVec2;

// Indexed by a tool tag minus kAddBlockTag and by eVoxelTool, so the order here must match both.
const char* const kToolImages[5] = {"images/tool_addblock.png", "images/tool_eraser.png", "images/tool_brush.png",
                                    "images/tool_paint.png", "images/tool_picker.png"};
constexpr const char* kResetImage = "images/tool_reset.png";
constexpr const char* kHelpImage = "images/tutorial/tutorial_labels.png";
constexpr float kHelpTile = 48.0f;
// The help tiles are painted at a pixel a unit; twice that reads well and keeps the tiles over the
// tool buttons, 120 apart, from overlapping.
constexpr float kHelpScale = 2.0f;
constexpr float kToolRowY = 220.0f;
constexpr float kToolPitch = 120.0f;
// Menu button i stands at 64 + 120 * i, so the third is at 304. The tools help uses the same sum
// to place its tiles.
constexpr float kFirstToolX = 64.0f;

// The share button waits for the share dialog, which comes with publishing; the reminder's "SHARE"
// shares a screenshot meanwhile.
constexpr bool kShareDialogBuilt = true;

// When the share reminder was last shown (Unix seconds), 0 before the first one of the run.
int64_t gLastReminder = 0;

// One part of an image at its own size: the help tiles cut from their sheet.
class cImagePart : public Tesk::cWidget
{
public:
    // Takes the size of the part, not of the sheet, so anchoring and scaling work on what is
    // drawn. Without a gui manager the image stays null.
    cImagePart(const char* imageFile, const sGuiImageRect& rect) : mRect(rect)
    {
        if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
            mImage = gui->loadImage(imageFile);
        setContentSize({rect.width, rect.height});
        setAnchorPoint({0.5f, 0.5f});
        setActive(false);
    }
    void draw(Tesk::cGuiRenderer* renderer) override { Tesk::drawImagePart(renderer, *this, mImage.get(), mRect); }

private:
    // Holds a reference for as long as the part may be drawn.
    Tesk::cSmartPtr<Tesk::cImage> mImage;
    sGuiImageRect mRect;
};

// Cuts a tile from the first row of the sheet: tile 11 starts at 11 * 48 = 528. The part has no
// parent yet, so the caller must add it.
cImagePart* helpTile(int32_t tile, float x, float y, const sGuiVec2& anchor)
{
    auto* part = new cImagePart(kHelpImage, {float(tile) * kHelpTile, 0.0f, kHelpTile, kHelpTile});
    part->setAnchorPoint(anchor);
    part->setScale(kHelpScale);
    part->setPosition(x, y);
    return part;
}

// The tags of the tool menu's buttons, left to right.
std::vector<int32_t> toolMenuTags(bool paintOnly, bool imported)
{
    // The menu and its help overlay both build from this list, which keeps a help tile over its
    // own button. The longest list has six entries; a paint-only car that is not imported gets
    // brush, paint, picker and reset.
    std::vector<int32_t> tags;
    if (!paintOnly)
    {
        tags.push_back(cCarEditWindow::kAddBlockTag);
        tags.push_back(cCarEditWindow::kEraserTag);
    }
    for (int32_t tag : {cCarEditWindow::kBrushTag, cCarEditWindow::kPaintTag, cCarEditWindow::kPickerTag})
        tags.push_back(tag);
    if (!imported)
        tags.push_back(cCarEditWindow::kResetTag);
    return tags;
}

// False when there is no user data.
bool currentCarIsImported()
{
    const cUserData* progress = service<cUserData>();
    return progress && progress->isImportedCar(progress->getCurrentCar());
}

} // namespace

// Asking uses the reminder up: a true result also stores the time. It is due on the first call of
// a run, after kReminderSeconds, or when the clock has gone back. Without that last case, a stored
// time far ahead would hold the reminder off until the clock caught up.
bool cCarEditWindow::takeShareReminder(int64_t now)
{
    const bool due = gLastReminder == 0 || now < gLastReminder || now - gLastReminder >= kReminderSeconds;
    if (due)
        gLastReminder = now;
    return due;
}

// Makes the next takeShareReminder call due, as at the start of a run.
void cCarEditWindow::resetShareReminder()
{
    gLastReminder = 0;
}

// The order matters: the body has to exist before the hub shows it and before the first slot is
// registered with it, and build() comes last because it draws from the slots and the tool chosen
// here.
cCarEditWindow::cCarEditWindow(IDock* dock)
    : Tesk::cDockLayout(Tesk::eDockMode::FitWidth, {960.0f, 640.0f}, true), mDock(dock), mApp(applicationOf(dock)),
      mSlots(makeDefaultColorSlots())
{
    cUserData* progress = service<cUserData>();
    const int32_t car = progress ? progress->getCurrentCar() : -1;
    // Without user data the car counts as stock, which gives the smaller, paint-only tool set.
    const int32_t kind = progress ? progress->getCarKind(car) : int32_t(eCarKind::Stock);
    mPaintOnly = kind == eCarKind::Stock;
    mCurrentTool = mPaintOnly ? kBrushTag : kAddBlockTag;

    // A car without a body of its own gets its catalogue body (an empty one for a custom car begun
    // empty), and the car spot shows it.
    bool bodyMade = false;
    if (progress && progress->getCarBody(car) == nullptr)
        if (const cGameData* data = service<cGameData>())
            if (const sVehicleInfo* info = data->getVehicle(progress->getCarVehicle(car)))
                if (std::unique_ptr<cVoxelVolume> body = makeCatalogBody(*info, kind))
                {
                    progress->setCarBody(car, body.get());
                    bodyMade = true;
                }

    if (IGarageHub* hub = world())
    {
        // bodyMade implies that progress is set, so it needs no test of its own here.
        if (bodyMade)
            hub->showUserCar(progress->getCarVehicle(car));
        hub->focusSpot(IGarageHub::kSpotCarEditor, true);
        hub->setEditingTool(mPaintOnly ? eVoxelTool::Brush : eVoxelTool::AddBlock);
        hub->setEditorDelegate(this, this);
    }
    sColorSlot& slot = mSlots[size_t(mCurrentSlot)];
    // Comes before getBrushValue below, since registering settles the slot's index in the body's
    // colour table.
    registerColorSlot(slot, shownBody(), world() ? &world()->getEditUndo() : nullptr);
    const cVoxelVolume* body = shownBody();
    if (body && body->getColorTable() && slot.tableIndex != 0)
        Tesk::logMessage(Tesk::kLogError, "white is always the 0th index");
    if (IGarageHub* hub = world())
    {
        const Tesk::sGuiColor3f c = slot.getFrameColor(0);
        hub->setBrushColor(slot.getBrushValue(), c.r, c.g, c.b);
    }
    build();
}

// Goes through mApp, which was taken from the dock in the constructor, and does not touch mDock or
// world().
cCarEditWindow::~cCarEditWindow()
{
    // The world stops calling this window when it goes (the window is the delegate's weak owner):
    // the dock and the world may be gone before a removed window is deleted.
    saveAll(mApp);
}

// Null without a dock or while the dock has no world. Looked up at each use instead of being
// stored, so no old pointer is kept.
IGarageHub* cCarEditWindow::world() const
{
    return mDock ? mDock->getGarageWorld() : nullptr;
}

// The body on display, or null. It can be replaced, for example by a reset, so callers fetch it
// anew.
cVoxelVolume* cCarEditWindow::shownBody() const
{
    return mDock ? mDock->getCurrentVoxelModel() : nullptr;
}

// Clicks arrive in onButton with the button's tag. The parent is this window or the tool menu.
Tesk::cButton* cCarEditWindow::addButton(Tesk::cWidget* parent, const char* image, float x, float y, int32_t tag,
                                         int32_t z)
{
    auto* button = new cButtonNormal(image, "");
    button->setPosition(x, y);
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onButtonClicked), this);
    parent->addChildWithTag(button, z, tag);
    return button;
}

// Looks among the window's children first, then in the colour bar and the tool menu. Marks on the
// swatches and tiles in the help overlays lie deeper and are not found.
Tesk::cWidget* cCarEditWindow::getControl(int32_t tag) const
{
    if (Tesk::cWidget* own = getChildByTag(tag))
        return own;
    for (int32_t holder : {kColorBarTag, kToolMenuTag})
        if (Tesk::cWidget* parent = getChildByTag(holder))
            if (Tesk::cWidget* found = parent->getChildByTag(tag))
                return found;
    return nullptr;
}

// Creates the fixed controls once; the colour bar's presence shows that it has already run.
void cCarEditWindow::build()
{
    if (getChildByTag(kColorBarTag) != nullptr)
        return;
    const float top = getSafeTopRight().y;

    auto* background = new Tesk::cSprite("images/paint_bg.png");
    background->setAnchorPoint({0.0f, 0.0f});
    background->setScale(4.0f);
    addChild(background, 0);

    addButton(this, mPaintOnly ? kToolImages[eVoxelTool::Brush] : kToolImages[eVoxelTool::AddBlock], 60.0f, 56.0f,
              kToolButtonTag);
    if (canShare())
    {
        Tesk::cButton* share =
            addButton(this, "images/button_share.png", getSafeTopRight().x - 4.0f, top - 4.0f, kShareTag);
        share->setAnchorPoint({1.0f, 1.0f});
    }
    addButton(this, "images/color_selected.png", 172.0f, 34.0f, kColorButtonTag);

    auto* bar = new Tesk::cWidget();
    bar->setContentSize({600.0f, 88.0f});
    bar->setAnchorPoint({0.0f, 0.0f});
    bar->setPosition(220.0f, 0.0f);
    // The bar handles touches itself, so a finger can slide from one swatch to the next during a
    // single touch.
    bar->setEventHandler(fastdelegate::MakeDelegate(this, &cCarEditWindow::onColorBarEvent), this);
    addChildWithTag(bar, 1, kColorBarTag);
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        auto* swatch = new Tesk::cSprite("images/color_slot.png");
        swatch->setPosition(float(i) * kSlotPitch + kSlotX, 30.0f);
        bar->addChildWithTag(swatch, 1, kFirstSlotTag + i);
    }
    auto* selection = new Tesk::cSprite("images/color_slot_selected.png");
    selection->setPosition(float(mCurrentSlot) * kSlotPitch + kSlotX, 30.0f);
    bar->addChildWithTag(selection, 2, kSelectionTag);
    auto* highlight = new Tesk::cSprite("images/color_slot_highlight.png");
    highlight->setAnchorPoint({0.5f, 0.0f});
    highlight->setPosition(30.0f, 120.0f);
    highlight->setVisible(false);
    // trackBarPoint recolours this swatch through getChild(0), so it must stay the highlight's
    // first child.
    auto* lifted = new Tesk::cSprite("images/color_slot.png");
    lifted->setPosition(highlight->getContentSize().x / 2.0f, 64.0f);
    highlight->addChild(lifted, 1);
    bar->addChildWithTag(highlight, 3, kHighlightTag);

    Tesk::cButton* undo = addButton(this, "images/button_undo.png", 900.0f, 56.0f, kUndoTag);
    // Starts dimmed and inactive until the hub reports edits through onUndoStackChanged.
    undo->setOpacity(0.5f);
    undo->setActive(false);

    // Needs the colour button, swatches, selection and highlight to exist, as it finds them by
    // tag.
    refreshColors();

    Tesk::cButton* info = addButton(this, "images/button_info.png", 480.0f, top, kInfoTag, 10);
    info->setAnchorPoint({0.5f, 1.0f});
    info->setOpacity(0.0f);
    // The info button stays transparent for 5.5 s and then fades in over 0.3 s.
    info->runAction(new Tesk::cGuiSequence(
        new Tesk::cGuiDelay(5.5f),
        Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 1.0f, Tesk::eGuiEase::Linear, 0.3f, 1.0f)));

    // Opens the main help by itself the first time and clears the flag at once. Without a config
    // it stays closed until the info button is pressed.
    if (Tesk::cConfig* config = service<Tesk::cConfig>(); config && config->getIntOr("ShowEditHelpMain", 1) != 0)
    {
        config->setInt("ShowEditHelpMain", 0);
        toggleMainHelp();
    }
}

void cCarEditWindow::show()
{
    fadeInWidgetTree(this, 0.0f, 0.3f);
}

// With remove set, the hub is told to stop calling before the 0.3 s fade starts. The delegate is
// cleared if it is still this window, so one set by another window in the meantime survives.
void cCarEditWindow::hide(bool remove)
{
    if (IGarageHub* hub = world(); remove && hub && hub->getEditorDelegate() == this)
        hub->setEditorDelegate(nullptr, nullptr);
    fadeOutWidgetTree(this, remove, 0.0f, 0.3f);
}

void cCarEditWindow::onButton(int32_t tag)
{
    switch (tag)
    {
    case kToolButtonTag:
        openToolMenu();
        break;
    case kAddBlockTag:
    case kEraserTag:
    case kBrushTag:
    case kPaintTag:
    case kPickerTag:
        // The menu goes first for a chosen tool or a reset, taking its help overlay with it.
        closeToolMenu();
        selectTool(tag);
        break;
    case kResetTag:
        closeToolMenu();
        askReset();
        break;
    case kUndoTag:
        if (IGarageHub* hub = world())
            hub->undoEdit();
        break;
    case kColorButtonTag:
        openColorEditor();
        break;
    case kShareTag:
        openShareDialog();
        break;
    case kInfoTag:
        // The info button explains whatever is open: the tools while the menu is up, otherwise the
        // main screen.
        if (getChildByTag(kToolMenuTag) != nullptr)
            toggleToolsHelp();
        else
            toggleMainHelp();
        break;
    default:
        break;
    }
}

// Registers the chosen slot in the body's colour table, with the hub's undo record when there is a
// hub. On failure the user is told, the slot goes back to a default one and that is registered
// instead, so the brush still has a colour to use.
void cCarEditWindow::registerCurrentSlot()
{
    sColorSlot& slot = mSlots[size_t(mCurrentSlot)];
    IGarageHub* hub = world();
    if (registerColorSlot(slot, shownBody(), hub ? &hub->getEditUndo() : nullptr))
        return;
    showPaletteFull();
    slot = sColorSlot();
    registerColorSlot(slot, shownBody(), hub ? &hub->getEditUndo() : nullptr);
}

void cCarEditWindow::showPaletteFull()
{
    auto* box = new cMessageBox("Palette is full", "Reverting selected color to white. Please reuse an existing color.",
                                0, false, 0.0f);
    box->show();
}

// Brings the hub and the widgets in line with mSlots and mCurrentSlot; call it after changing
// either. It can replace the current slot, because registerCurrentSlot may reset it.
void cCarEditWindow::refreshColors()
{
    const sColorSlot& current = mSlots[size_t(mCurrentSlot)];
    if (Tesk::cWidget* button = getChildByTag(kColorButtonTag))
    {
        // The previous colour animation has to stop first, or it would go on changing the colour
        // set next.
        button->stopAllActions();
        button->setColor(current.getFrameColor(0));
        button->runAction(makeColorAnimation(current));
        // The old mark is removed even when a new one follows, so repeated refreshes do not stack
        // them.
        button->removeChildByTag(kGlassMarkTag);
        if (current.glass)
        {
            auto* mark = new Tesk::cSprite("images/type_glass_selected.png");
            mark->setPosition(button->getContentSize().x - 18.0f, 20.0f);
            button->addChildWithTag(mark, 1, kGlassMarkTag);
        }
    }

    // Has to run before the brush value is read, because it may change the slot's table index or
    // reset the slot.
    registerCurrentSlot();
    const sColorSlot& slot = mSlots[size_t(mCurrentSlot)];
    if (IGarageHub* hub = world())
    {
        const Tesk::sGuiColor3f c = slot.getFrameColor(0);
        hub->setBrushColor(slot.getBrushValue(), c.r, c.g, c.b);
    }

    Tesk::cWidget* bar = getChildByTag(kColorBarTag);
    if (bar == nullptr)
        return;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        Tesk::cWidget* swatch = bar->getChildByTag(kFirstSlotTag + i);
        if (swatch == nullptr)
            continue;
        const sColorSlot& s = mSlots[size_t(i)];
        swatch->stopAllActions();
        swatch->setColor(s.getFrameColor(0));
        // The chosen swatch plays its animation; other animated slots stand still on their first
        // frame and get a mark instead.
        if (i == mCurrentSlot)
            swatch->runAction(makeColorAnimation(s));
        swatch->removeChildByTag(kGlassMarkTag);
        swatch->removeChildByTag(kAnimMarkTag);
        if (s.glass)
        {
            auto* mark = new Tesk::cSprite("images/type_glass.png");
            mark->setPosition(swatch->getContentSize().x - 12.0f, 12.0f);
            swatch->addChildWithTag(mark, 1, kGlassMarkTag);
        }
        if (s.frameCount > 1 && i != mCurrentSlot)
        {
            auto* mark = new Tesk::cSprite("images/type_anim.png");
            mark->setPosition(12.0f, swatch->getContentSize().y - 12.0f);
            swatch->addChildWithTag(mark, 1, kAnimMarkTag);
        }
    }
    // Puts the selection back on the chosen slot and hides the highlight, which undoes what a drag
    // or a cancelled touch left on the bar.
    if (Tesk::cWidget* selection = bar->getChildByTag(kSelectionTag))
    {
        selection->setPosition(float(mCurrentSlot) * kSlotPitch + kSlotX, 30.0f);
        selection->setVisible(true);
    }
    if (Tesk::cWidget* highlight = bar->getChildByTag(kHighlightTag))
        highlight->setVisible(false);
}

// Follows one finger at a time. mBarTouch holds its id from TouchBegan until it ends or is
// cancelled, and -1 in between; events of other touches are refused. The chosen slot changes on
// release, so sliding along the bar is a preview.
bool cCarEditWindow::onColorBarEvent(Tesk::cWidget* bar, Tesk::sGuiEvent& event)
{
    using Type = Tesk::eGuiEventType;
    if (!event.isTouch())
        return false;
    const sGuiVec2 p = bar->convertToNodeSpace(event.getPoint());
    const sGuiVec2 size = bar->getContentSize();
    switch (event.type)
    {
    case Type::TouchBegan:
        // Refuses a second finger while one is tracked, and touches that start outside the bar.
        if (mBarTouch >= 0 || p.x < 0.0f || p.x >= size.x || p.y <= 0.0f || p.y >= size.y)
            return false;
        mBarTouch = event.getTouchId();
        mSlotUnderFinger = mCurrentSlot;
        trackBarPoint(p);
        return true;
    case Type::TouchMoved:
        if (event.getTouchId() != mBarTouch)
            return false;
        trackBarPoint(p);
        return true;
    case Type::TouchEnded:
    case Type::TouchCancelled:
        if (event.getTouchId() != mBarTouch)
            return false;
        mBarTouch = -1;
        // A touch the system took away chooses nothing.
        if (event.type == Type::TouchEnded && mSlotUnderFinger >= 0)
            mCurrentSlot = mSlotUnderFinger;
        mSlotUnderFinger = -1;
        refreshColors();
        return true;
    default:
        return false;
    }
}

// Turns a point in the bar's space into a slot, or -1 for none, and moves the selection and the
// highlight there. It does not change mCurrentSlot.
void cCarEditWindow::trackBarPoint(const sGuiVec2& point)
{
    // floor keeps points left of or below the origin apart: -1.5 becomes -2 and is refused, where
    // a plain cast would give -1 and accept it.
    const int32_t column = int32_t(std::floor((point.x - 7.5f) / kSlotPitch));
    const int32_t row = int32_t(std::floor((point.y - 5.5f) / kSlotPitch));
    // The finger may stray by one pitch: column -1 counts as slot 0, and the rows above and below
    // the swatches still count.
    mSlotUnderFinger = column >= -1 && column <= kSlotCount - 1 && row >= -1 && row <= 1 ? std::max(column, 0) : -1;
    Tesk::cWidget* bar = getChildByTag(kColorBarTag);
    if (bar == nullptr)
        return;
    // With no slot under the finger both markers are hidden, and a release there keeps the earlier
    // choice.
    const bool any = mSlotUnderFinger >= 0;
    const float x = float(std::max(mSlotUnderFinger, 0)) * kSlotPitch + kSlotX;
    if (Tesk::cWidget* selection = bar->getChildByTag(kSelectionTag))
    {
        selection->setPosition(x, 30.0f);
        selection->setVisible(any);
    }
    Tesk::cWidget* highlight = bar->getChildByTag(kHighlightTag);
    if (highlight == nullptr)
        return;
    highlight->setVisible(any);
    if (!any)
        return;
    highlight->setPosition(x, 54.0f);
    if (Tesk::cWidget* swatch = highlight->getChild(0))
    {
        const sColorSlot& s = mSlots[size_t(mSlotUnderFinger)];
        swatch->stopAllActions();
        swatch->setColor(s.getFrameColor(0));
        swatch->runAction(makeColorAnimation(s));
    }
}

// Does nothing if the menu is already open. The buttons are made anew at each opening, from the
// list that fits the car.
void cCarEditWindow::openToolMenu()
{
    if (getChildByTag(kToolMenuTag) != nullptr)
        return;
    auto* menu = new Tesk::cWidget();
    menu->setEventHandler(fastdelegate::MakeDelegate(this, &cCarEditWindow::onToolMenuEvent), this);
    addChildWithTag(menu, 5, kToolMenuTag);
    auto* more = new Tesk::cSprite("images/tool_more.png");
    more->setPosition(60.0f, 140.0f);
    menu->addChild(more, 0);
    const std::vector<int32_t> tags = toolMenuTags(mPaintOnly, currentCarIsImported());
    for (size_t i = 0; i < tags.size(); ++i)
    {
        // Reset has no entry in kToolImages, so it is singled out before the tag is used as an
        // index.
        const char* image = tags[i] == kResetTag ? kResetImage : kToolImages[tags[i] - kAddBlockTag];
        addButton(menu, image, kFirstToolX + kToolPitch * float(i), kToolRowY, tags[i]);
    }
    // The first opening shows the help as well. This comes after the menu is in place, and the
    // flag is cleared so it happens once.
    if (Tesk::cConfig* config = service<Tesk::cConfig>(); config && config->getIntOr("ShowEditHelpTools", 1) != 0)
    {
        config->setInt("ShowEditHelpTools", 0);
        toggleToolsHelp();
    }
}

void cCarEditWindow::closeToolMenu()
{
    removeChildByTag(kToolMenuTag);
    // The overlay labels the menu's buttons, so it must not outlive them.
    removeChildByTag(kToolsHelpTag);
}

bool cCarEditWindow::onToolMenuEvent(Tesk::cWidget*, Tesk::sGuiEvent& event)
{
    // The menu takes everything that reaches it; a touch its buttons did not take closes it.
    if (event.type == Tesk::eGuiEventType::TouchBegan)
        closeToolMenu();
    return true;
}

// tag must be one of the five from kAddBlockTag to kPickerTag. Its distance from kAddBlockTag
// serves both as the picture index and as the hub's tool number.
void cCarEditWindow::selectTool(int32_t tag)
{
    mCurrentTool = tag;
    if (auto* button = dynamic_cast<Tesk::cButton*>(getChildByTag(kToolButtonTag)))
        button->setImageFilename(kToolImages[tag - kAddBlockTag]);
    if (IGarageHub* hub = world())
        hub->setEditingTool(tag - kAddBlockTag);
}

void cCarEditWindow::askReset()
{
    auto* box = new cMessageBox("RESET CHASISS", "THIS WILL REVERT THE CHASSIS TO ITS ORIGINAL STATE! ARE YOU SURE?", 0,
                                false, 50.0f);
    // The back key answers the safe way.
    box->addButton(kNoTag, "NO", Tesk::eGuiKey::Back, Tesk::sGuiColor3f());
    box->addButton(kYesTag, "YES");
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onResetAnswer), this);
    box->show();
}

// Any answer but YES leaves the car as it is.
void cCarEditWindow::onResetAnswer(cMessageBox* box)
{
    if (box->getPressedTag() != kYesTag)
        return;
    if (IGarageHub* hub = world())
        hub->resetCarBody();
    // The body's colour table may have changed with the reset, so the current slot is registered
    // again.
    refreshColors();
}

void cCarEditWindow::toggleToolsHelp()
{
    if (getChildByTag(kToolsHelpTag) != nullptr)
    {
        removeChildByTag(kToolsHelpTag);
        return;
    }
    auto* help = new Tesk::cWidget();
    // A picture without a handler: it closes with the menu or through the info button.
    help->setActive(false);
    addChildWithTag(help, kTopZ, kToolsHelpTag);
    // Tiles 0-5 name add block, eraser, brush, paint, picker and reset: one over each button.
    const std::vector<int32_t> tags = toolMenuTags(mPaintOnly, currentCarIsImported());
    // Same x as the button below, with the tile's bottom edge at 280, above the button row at 220.
    for (size_t i = 0; i < tags.size(); ++i)
        help->addChild(helpTile(tags[i] - kAddBlockTag, kFirstToolX + kToolPitch * float(i), 280.0f, {0.5f, 0.0f}), 0);
}

// Opens the overlay, or closes it if it is open. Unlike the tools help it has a handler, so a
// touch can close it too.
void cCarEditWindow::toggleMainHelp()
{
    if (getChildByTag(kMainHelpTag) != nullptr)
    {
        removeChildByTag(kMainHelpTag);
        return;
    }
    auto* help = new Tesk::cWidget();
    help->setEventHandler(fastdelegate::MakeDelegate(this, &cCarEditWindow::onMainHelpEvent), this);
    addChildWithTag(help, 1, kMainHelpTag);
    // 60 above the middle of the safe area: corners at 0 and 640 give 380.
    const float middle = (getSafeTopRight().y + getSafeBottomLeft().y) / 2.0f + 60.0f;
    help->addChild(helpTile(11, 280.0f, middle, {0.5f, 0.5f}), 0);
    help->addChild(helpTile(12, 680.0f, middle, {0.5f, 0.5f}), 0);
    help->addChild(helpTile(6, 100.0f, 120.0f, {0.5f, 0.0f}), 0);
    help->addChild(helpTile(7, 170.0f, 80.0f, {0.5f, 0.0f}), 0);
    // Two tiles wide and from the second row of the sheet, which helpTile cannot cut.
    auto* colours = new cImagePart(kHelpImage, {kHelpTile, kHelpTile, 2.0f * kHelpTile, kHelpTile});
    colours->setAnchorPoint({0.5f, 0.0f});
    colours->setScale(kHelpScale);
    colours->setPosition(480.0f, 70.0f);
    help->addChild(colours, 0);
    help->addChild(helpTile(10, 900.0f, 125.0f, {0.5f, 0.0f}), 0);
}

// A new touch closes the help and is taken, so it has no further effect; other events are left
// alone.
bool cCarEditWindow::onMainHelpEvent(Tesk::cWidget*, Tesk::sGuiEvent& event)
{
    if (event.type != Tesk::eGuiEventType::TouchBegan)
        return false;
    removeChildByTag(kMainHelpTag);
    return true;
}

// The editor goes under the root widget, not this window, so that it lies over the whole screen.
// It works on its own copy, and the slot here stays unchanged until it closes.
void cCarEditWindow::openColorEditor()
{
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    Tesk::cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (root == nullptr)
        return;
    auto* editor = new cCarEditPaletteWindow(mSlots[size_t(mCurrentSlot)]);
    editor->getClosingEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onColorEditorClosing),
                                          this);
    root->addChild(editor, kTopZ);
}

// mCurrentSlot still names the slot that was opened, as the editor takes every event while it is
// up.
void cCarEditWindow::onColorEditorClosing(cCarEditPaletteWindow* editor)
{
    sColorSlot& slot = mSlots[size_t(mCurrentSlot)];
    slot = editor->getSlot();
    // The editor keeps its extra frames when the animate box is cleared, so the count is cut to 1
    // here.
    if (!editor->isAnimated())
        slot.frameCount = 1;
    refreshColors();
}

// Rebuilds the current slot from a picked voxel: the low bits name a colour table entry, bits 16
// to 19 hold the frame count, bits 20 to 23 the speed, and a flag marks glass. With 0x53 in bits
// 16 to 23, that is 3 frames at speed 5.
void cCarEditWindow::onVoxelPicked(uint32_t voxel)
{
    const cVoxelVolume* body = shownBody();
    const uint32_t* table = body ? body->getColorTable() : nullptr;
    const uint32_t entry = voxel & kVoxelTableIndexBits;
    // Without a table, or with an index past its end, the slot is left as it was.
    if (table == nullptr || entry >= uint32_t(kColorTableEntries))
        return;
    sColorSlot& slot = mSlots[size_t(mCurrentSlot)];
    slot.glass = (voxel & kVoxelGlass) != 0;
    // A count of 0 in the voxel becomes one frame, and larger values stop at kMaxFrames.
    slot.frameCount = std::clamp(int32_t((voxel >> 16) & 0xF), 1, sColorSlot::kMaxFrames);
    slot.speed = std::clamp(int32_t((voxel >> 20) & 0xF), 1, 8);
    // An entry is a run of kColorTableFrames words, so its frame i is at entry * kColorTableFrames
    // + i. The mask keeps the 24 colour bits.
    for (size_t i = 0; i < slot.frames.size(); ++i)
        slot.frames[i] = table[entry * kColorTableFrames + i] & 0xFFFFFFu;
    refreshColors();
}

// Takes a plain colour. Starting from a default slot drops the old glass flag and animation.
void cCarEditWindow::onColorPicked(float red, float green, float blue)
{
    if (shownBody() == nullptr)
        return;
    sColorSlot& slot = mSlots[size_t(mCurrentSlot)];
    slot = sColorSlot();
    slot.frames[0] = colorWordFromFloats(red, green, blue);
    refreshColors();
}

void cCarEditWindow::onUndoStackChanged(bool empty)
{
    // The hub has this window as its delegate before build() makes the button, so the lookup may
    // find nothing.
    if (Tesk::cWidget* undo = getChildByTag(kUndoTag))
    {
        undo->setOpacity(empty ? 0.5f : 1.0f);
        undo->setActive(!empty);
    }
}

// Leaves the editor, or first shows the share reminder, whose answer then decides.
void cCarEditWindow::onBack()
{
    if (mDock == nullptr)
        return;
    Tesk::cConfig* config = service<Tesk::cConfig>();
    const int32_t shown = config ? config->getIntOr("cshare_tutorial", 0) : 0;
    // The count is tested first, so once it is used up the reminder time is not touched. Counts 0
    // and 1 pass, which makes two reminders in total when a config keeps the count.
    if (shown <= 1 && takeShareReminder(Tesk::getUnixTime()))
    {
        if (config)
            config->setInt("cshare_tutorial", shown + 1);
        saveAll(mApp);
        auto* box = new cMessageBox("SHARE YOUR CAR",
                                    "Don't forget to share your car as a screenshot, or publish to the community!", 0,
                                    false, 50.0f);
        // The back key that brought the reminder answers it with LATER a second time.
        box->addButton(kLaterAnswerTag, "LATER", Tesk::eGuiKey::Back, Tesk::sGuiColor3f());
        box->addButton(kShareAnswerTag, "SHARE");
        box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onReminderAnswer), this);
        box->show();
        return;
    }
    leave();
}

// SHARE opens the share dialog and stays in the editor; any other answer leaves.
void cCarEditWindow::onReminderAnswer(cMessageBox* box)
{
    if (box->getPressedTag() == kShareAnswerTag)
        openShareDialog();
    else
        leave();
}

// Sends the hub back to the car selection and lets the avatar walk again. The window is not
// removed here.
void cCarEditWindow::leave()
{
    if (IGarageHub* hub = world())
    {
        hub->focusSpot(IGarageHub::kSpotCarSelect, false);
        hub->setAvatarWalking(true);
    }
}

// Decides whether build() adds the share button: the sheet has to exist and report itself
// available.
bool cCarEditWindow::canShare()
{
    const cShareSheet* sheet = service<cShareSheet>();
    return kShareDialogBuilt && sheet && sheet->isAvailable();
}
