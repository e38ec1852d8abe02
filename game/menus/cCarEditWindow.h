#pragma once

#include "engine/core/cEvent.h"
#include "engine/gui/cDockLayout.h"
#include "game/menus/IChassisEditorDelegate.h"
#include "game/menus/IMenuWindow.h"
#include "game/menus/sColorSlot.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class IDock;
class IMenuApplication;
class IGarageHub;
class cVoxelVolume;
namespace Tesk
{
class cButton;
class cCheckbox;
} // namespace Tesk
class cCarEditPaletteWindow;
class cMessageBox;
class cTextInput;
struct sDbResult;
struct sResult;

// The car editor ("caredit"): the player changes the voxel body of the current car, which stays in
// the farm world's car spot. The world (focus spot 3) picks the voxel under the finger, applies the
// tool, keeps the undo stack and rebuilds the body; this window owns the palette of twelve colour
// slots, the choice of tool, undo and reset, the help overlays and the way to the colour editor,
// and hears the world's picker and undo stack through IChassisEditorDelegate. A stock car can only
// be painted (brush, fill, picker and reset). Slots are not stored: every opening starts from the
// default palette.
//
// Design 960 x 640, fit width, inside the safe area. Tags: tool button 1, tool menu 2 with the tools
// 3 add block, 4 eraser, 5 brush, 6 paint, 7 picker and 8 reset, undo 9, colour button 10, colour
// bar 11 with the selection marker 12, the drag highlight 13 and the slots 14-25, share 30, main
// help 32, tools help 33, info 34. Children 26 (glass) and 27 (animated) mark swatches. The reset
// box answers 28 YES and 29 NO, the share reminder 48 SHARE and 49 LATER. Main thread only.
class cCarEditWindow : public Tesk::cDockLayout, public IMenuWindow, public IChassisEditorDelegate
{
public:
    enum : int32_t
    {
        kToolButtonTag = 1,
        kToolMenuTag = 2,
        kAddBlockTag = 3,
        kEraserTag = 4,
        kBrushTag = 5,
        kPaintTag = 6,
        kPickerTag = 7,
        kResetTag = 8,
        kUndoTag = 9,
        kColorButtonTag = 10,
        kColorBarTag = 11,
        kSelectionTag = 12,
        kHighlightTag = 13,
        kFirstSlotTag = 14, // slot i is tag 14 + i
        kGlassMarkTag = 26,
        kAnimMarkTag = 27,
        kYesTag = 28,
        kNoTag = 29,
        kShareTag = 30,
        kMainHelpTag = 32,
        kToolsHelpTag = 33,
        kInfoTag = 34,
        kShareAnswerTag = 48,
        kLaterAnswerTag = 49,
    };
    static constexpr int32_t kSlotCount = 12;
    // The colour bar's slot pitch and the first slot's x.
    static constexpr float kSlotPitch = 49.0f;
    static constexpr float kSlotX = 32.0f;
    // The share reminder shows again after this long.
    static constexpr int64_t kReminderSeconds = 600;

    explicit cCarEditWindow(IDock* dock);
    ~cCarEditWindow() override;

    // --- IMenuWindow ---
    void show() override;
    void hide(bool remove) override;
    void build() override;
    void onBack() override;
    std::string getTitle() override { return "CAR CUSTOMIZATION"; }
    Tesk::cWidget* getWidget() override { return this; }

    // --- IChassisEditorDelegate ---
    void onVoxelPicked(uint32_t voxel) override;
    void onColorPicked(float red, float green, float blue) override;
    void onUndoStackChanged(bool empty) override;

    // What the buttons of the window and its boxes do, by tag.
    void onButton(int32_t tag);
    // Brings the colour button, the swatches, the selection and the brush in line with the slots.
    void refreshColors();
    // The colour bar's touches.
    bool onColorBarEvent(Tesk::cWidget* bar, Tesk::sGuiEvent& event);

    bool isPaintOnly() const { return mPaintOnly; }
    int32_t getCurrentTool() const { return mCurrentTool; }
    int32_t getCurrentSlot() const { return mCurrentSlot; }
    int32_t getSlotUnderFinger() const { return mSlotUnderFinger; }
    const sColorSlot& getSlot(int32_t i) const { return mSlots[size_t(i)]; }
    // A widget of the window by tag: its own children, the colour bar's and the tool menu's.
    Tesk::cWidget* getControl(int32_t tag) const;
    // Whether the reminder to share is due at `now` (Unix seconds), once per kReminderSeconds of the
    // program's run; when due, the time is stored. The time stamp lives in memory only.
    static bool takeShareReminder(int64_t now);
    static void resetShareReminder();

private:
    IGarageHub* world() const;
    cVoxelVolume* shownBody() const;
    Tesk::cButton* addButton(Tesk::cWidget* parent, const char* image, float x, float y, int32_t tag, int32_t z = 1);
    void onButtonClicked(Tesk::cWidget* button) { onButton(button->getTag()); }
    void openToolMenu();
    void closeToolMenu();
    bool onToolMenuEvent(Tesk::cWidget* menu, Tesk::sGuiEvent& event);
    void selectTool(int32_t tag);
    void askReset();
    void onResetAnswer(cMessageBox* box);
    void toggleToolsHelp();
    void toggleMainHelp();
    bool onMainHelpEvent(Tesk::cWidget* help, Tesk::sGuiEvent& event);
    void openColorEditor();
    void onColorEditorClosing(cCarEditPaletteWindow* editor);
    void showPaletteFull();
    // The slot registered in the shown body's table; a full table reverts it to white.
    void registerCurrentSlot();
    void trackBarPoint(const Tesk::sGuiVec2& point);
    void onReminderAnswer(cMessageBox* box);
    void leave();
    // Whether the share button (tag 30) is offered: the share dialog exists and the platform's share
    // sheet is available.
    static bool canShare();

    // --- sharing and publishing (CarEditSharing.cpp) ---
    // The share dialog (SHARE 35, UPLOAD 36 or the sign-in picture 38) and the overwrite question
    // (YES 40, NO 41): answers go to onShareDialogButton. Layers on the GUI root: the screenshot
    // flash 31, the upload dialog 43 (UPLOAD 37, name 44, close 45, publish box 46, thumbnail 47),
    // the terms 50 (link 51, DECLINE 52, OK 53, accept box 54), the wait layer 800 (circle 42).
public:
    void openShareDialog();
    void onShareDialogButton(cMessageBox* box);
    void shareScreenshot();
    void openTermsDialog();
    void openUploadDialog(bool publish);
    void startUpload(const std::string& name);
    void onDropboxLogin(int32_t code);
    void onThumbnail(int32_t width, int32_t height, const uint8_t* pixels);
    void onFileChecked(int32_t code);
    void onUploadFinished(int32_t code);
    void onLinkLookup(Tesk::cEventParam<sResult>* result);
    void onPreviewUpdated(const sDbResult& result);
    void onCarPublished(const sDbResult& result);
    void showWait();
    void showResult(const char* title, const char* text);
    bool getPublishChoice() const { return mPublishChoice; }
    const std::string& getUploadName() const { return mUploadName; }

private:
    void onShareWidget(Tesk::cWidget* button);
    void onTermsBox(Tesk::cCheckbox* box);
    void onNameTyped(cTextInput* input);
    void onSharedLink(const std::string& link);
    void onFlashDone(float);
    void onScreenshotDone(float);
    // The failure box of the road taken (publish or upload only).
    void failSharing();

    IDock* mDock;
    // Taken from the dock when the window is made: the window saves when it is deleted, and the dock
    // may be gone by then (the application outlives both).
    IMenuApplication* mApp;
    bool mPaintOnly = false;
    int32_t mCurrentTool = kAddBlockTag;
    int32_t mBarTouch = -1;
    int32_t mCurrentSlot = 0;
    std::array<sColorSlot, kSlotCount> mSlots;
    // Publishing: the publish box as it was at UPLOAD, the name to upload under and the last
    // 100 x 80 RGBA thumbnail.
    bool mPublishChoice = false;
    std::string mUploadName;
    std::vector<uint8_t> mThumbnail;
    int32_t mSlotUnderFinger = -1;
};
