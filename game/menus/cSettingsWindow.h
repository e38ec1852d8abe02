#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cDockLayout.h"
#include "game/menus/ICloudFileAccount.h"

#include <cstdint>
#include <memory>

class cCreditsWindow;
class IMenuApplication;
namespace Tesk
{
class cButton;
class cImage;
class cScrollArea;
class cSlider;
} // namespace Tesk

// The options screen opened from the main menu: a modal full-screen window of two pages that the
// player swipes (or steps with the controller's shoulder buttons) between. The first holds the
// sound and music volume sliders and the switches for graphics detail, power save and cloud sync;
// the second the rating, credits, cloud-file sign-in and the two social pages. Everything takes
// effect at once and is stored in the configuration ("FxVolume", "MusicVolume", "PowerSaveMode",
// the detail through the application) or the progress (cloud sync). A changed graphics detail
// switches the render pipeline and unloads every pipeline and shader resource so they load again
// for it; the main menu rebuilds the farm once when the window closes (isDetailChanged).
//
// Widgets (tag): back 0, pages 11 with the sliders 3 and 4, the buttons power save 7, cloud sync 8,
// graphics 9 (its label 10) on the first page and rate 1, credits 2, social 5 and 6, cloud-file
// login 15 on the second; page dots 12 and 13. Main thread only.
class cSettingsWindow : public Tesk::cDockLayout
{
public:
    using tListener = fastdelegate::FastDelegate1<cSettingsWindow*>;
    using tClosedEvent = Tesk::cEvent<tListener>;

    static constexpr int32_t kBackTag = 0;
    static constexpr int32_t kRateTag = 1;
    static constexpr int32_t kCreditsTag = 2;
    static constexpr int32_t kSoundTag = 3;
    static constexpr int32_t kMusicTag = 4;
    static constexpr int32_t kSocial1Tag = 5;
    static constexpr int32_t kSocial2Tag = 6;
    static constexpr int32_t kPowerSaveTag = 7;
    static constexpr int32_t kCloudSyncTag = 8;
    static constexpr int32_t kDetailTag = 9;
    static constexpr int32_t kDetailLabelTag = 10;
    static constexpr int32_t kPagesTag = 11;
    static constexpr int32_t kDot1Tag = 12;
    static constexpr int32_t kDot2Tag = 13;
    static constexpr int32_t kCloudFileTag = 15;
    // The pages' scroll offset below which the first dot is lit, above which the second.
    static constexpr float kPageDotSplit = 480.0f;
    static constexpr const char* kLoginImage = "images/share/button_dropbox_login.png";
    static constexpr const char* kLogoutImage = "images/share/button_dropbox_logout.png";

    // The account of the cloud-file button (null: the program's file-hosting client).
    explicit cSettingsWindow(std::unique_ptr<ICloudFileAccount> account = nullptr);
    ~cSettingsWindow() override;

    // The application whose detail level the window shows and changes and which saves the settings,
    // handed down by the window that opens this one, before build; null (the default): none.
    void setApplication(IMenuApplication* app) { mApp = app; }
    // Creates the controls and puts the window on top of the GUI root.
    void build();

    tClosedEvent& getClosedEvent() { return mClosedEvent; }
    bool isDetailChanged() const { return mDetailChanged; }
    Tesk::cScrollArea* getPages() const { return mPages; }
    Tesk::cWidget* getControl(int32_t tag) const;
    // The page the scroll offset rests nearest to: 0 or 1.
    int32_t getPage() const;
    // Scrolls to the page (0 or 1) at the pages' snap speed.
    void showPage(int32_t page);
    // The credits window while it is open.
    cCreditsWindow* getCredits() const { return mCredits.get(); }

private:
    Tesk::cButton* addButton(Tesk::cWidget* parent, const char* image, const char* text, float x, float y, int32_t tag);
    Tesk::cSlider* addSlider(float x, float y, int32_t tag, const char* configKey);
    void addRowLabel(const char* text, const char* font, float x, float y, int32_t tag);
    void onButton(Tesk::cWidget* button);
    void onSliderChanged(Tesk::cWidget* slider);
    void onSliderFinished(Tesk::cWidget* slider);
    void onLogin(int result);
    void onCreditsClosed(cCreditsWindow* credits);
    void refreshDots(float dt);
    bool onWindowEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event);
    void setCloudFileImage(bool signedIn);
    void changeDetail();
    void openSocialPage(const char* settingKey);

    tClosedEvent mClosedEvent;
    Tesk::cSmartPtr<Tesk::cImage> mLogoutImage;
    bool mDetailChanged = false;
    std::unique_ptr<ICloudFileAccount> mAccount;
    IMenuApplication* mApp = nullptr;
    Tesk::cScrollArea* mPages = nullptr; // held by the widget tree
    float mPageWidth = 0.0f;
    Tesk::cWeakPtr<cCreditsWindow> mCredits;
};
