// The car select window's sharing dialogs: importing a car (the player's cloud files, the
// community browser, a typed link), and rating and reporting a downloaded car.
#include "engine/core/cSettings.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/SharingDialogs.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cCarSelectWindow.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/cTextInput.h"
#include "game/online/cContentManager.h"
#include "game/online/cDropboxClient.h"

namespace
{

// Import source answers.
constexpr int32_t kSourcePrivate = 0;
constexpr int32_t kSourceCommunity = 1;
constexpr int32_t kSourceLink = 2;
constexpr int32_t kSourceLogin = 3;
// Link dialog and its download.
constexpr int32_t kLinkLayerTag = 36;
// onSharingButton tells the buttons of all these dialogs apart by tag alone, in one chain of
// comparisons, so a number used here must stay unique across the link, rate and report dialogs.
constexpr int32_t kDownloadTag = 37;
constexpr int32_t kLinkCancelTag = 38;
constexpr int32_t kLinkBoxTag = 39;
constexpr int32_t kWaitLayerTag = 51;
constexpr int32_t kWaitCircleTag = 52;
constexpr int32_t kWaitDimmerTag = 53;
constexpr int32_t kLinkChars = 128;
// Compared with the link's size in bytes: 10 bytes are refused, 11 go on to the download.
constexpr size_t kShortestLink = 11;
// Rate dialog.
constexpr int32_t kRateLayerTag = 28;
// The star tags must stay consecutive. The rating is the distance from the first one plus 1, so 29
// gives 1 star and 33 gives 5.
constexpr int32_t kFirstStarTag = 29;
constexpr int32_t kLastStarTag = 33;
constexpr int32_t kRateSendTag = 34;
constexpr int32_t kRateCancelTag = 35;
constexpr int32_t kReportTag = 40;
const sReportTags kReportTags = {41, {42, 45, 46, 47}, 43, 44};

const Tesk::sGuiColor3f kWhite(1.0f, 1.0f, 1.0f);

// Null while the singleton does not exist, so callers test the result before use; the same holds
// for manager().
cUserData* progress()
{
    return cSingleton<cUserData>::mSingleton;
}

cContentManager* manager()
{
    return cSingleton<cContentManager>::mSingleton;
}

// The current car may be rated: a downloaded car with its community id, not rated yet.
bool canRateCurrentCar()
{
    const cUserData* user = progress();
    if (!user)
        return false;
    const int32_t car = user->getCurrentCar();
    // The id may be null or empty, and both mean that the car cannot be rated.
    const char* source = user->getCarSourceId(car);
    return source && *source && user->isImportedCar(car) && !user->isCarRated(car);
}

// Leaves the click listener to the caller, who chains it on the returned button. The tag is what
// onSharingButton later recognises the button by.
Tesk::cButton* addTextButton(Tesk::cWidget* parent, int32_t tag, const char* caption, const Tesk::sGuiVec2& anchor,
                             const Tesk::sGuiVec2& place, int32_t z)
{
    auto* button = new Tesk::cButton("images/button.png", caption, "fonts/font_small.fnt");
    button->setAnchorPoint(anchor);
    button->setPosition(place);
    parent->addChildWithTag(button, z, tag);
    return button;
}

} // namespace

// Checks that the player can afford the next car slot, whose price follows from the number of
// custom cars, and then asks for the source. No coins are taken here. The answer arrives in
// onImportSource, and a failed login leads back to this method.
void cCarSelectWindow::startImport()
{
    const cUserData* user = progress();
    if (!user)
        return;
    const int64_t price = cGameData::getCarSlotPrice(user->getCustomCarCount());
    if (int64_t(user->getCurrency(eCurrency::Coins)) < price)
    {
        auto* box =
            new cMessageBox("BUY SLOT", "YOU DO NOT HAVE THE REQUIRED COINS! EARN MORE BY PLAYING!", 0, true, 50.0f);
        box->show();
        return;
    }
    auto* box = new cMessageBox("IMPORT", "SELECT SOURCE TO IMPORT CAR FROM!", 0, true, 50.0f);
    // One of the two buttons is offered, never both: the private list needs a linked account, and
    // without one the login takes its place.
    if (isDropboxLinked())
        box->addButton(kSourcePrivate, "PRIVATE", kWhite);
    else
        box->addButton(kSourceLogin, "LOGIN", kWhite);
    box->addButton(kSourceCommunity, "COMMUNITY", kSharingHighlight);
    box->addButton(kSourceLink, "LINK", kWhite);
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onImportSource), this);
    box->show();
}

void cCarSelectWindow::onImportSource(cMessageBox* box)
{
    cContentManager* content = manager();
    switch (box->getPressedTag())
    {
    case kSourcePrivate:
    case kSourceCommunity:
        // The mode is set before the window opens, so the car list finds it in place: 0 for the
        // player's own files, 1 for the community.
        if (content)
            content->mBrowseMode = box->getPressedTag() == kSourcePrivate ? 0 : 1;
        if (mDock)
            mDock->openWindow("carlist");
        break;
    case kSourceLink:
        openLinkDialog();
        break;
    case kSourceLogin:
    {
        cDropboxClient* client = cSingleton<cDropboxClient>::mSingleton;
        if (!client)
        {
            showOkBox("ERROR", "FAILED TO LOGIN DROPBOX, PLEASE TRY AGAIN LATER OR CHECK YOUR INTERNET CONNECTION!");
            break;
        }
        // Registered before authorize, so that a login result delivered through the event finds
        // its listener.
        client->getLoginEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onDropboxLogin), this);
        const int32_t code = client->authorize();
        // Three outcomes. A failure takes the listener off again and shows the error; an immediate
        // success goes straight to onDropboxLogin, which takes it off itself; with any other code
        // the listener stays and waits for the event.
        if (code == eDropboxEvent::LoginFailed)
        {
            client->getLoginEvent().removeListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onDropboxLogin));
            if (content)
                content->onDropboxLogin(code);
            showOkBox("ERROR", "FAILED TO LOGIN DROPBOX, PLEASE TRY AGAIN LATER OR CHECK YOUR INTERNET CONNECTION!");
        }
        else if (code == eDropboxEvent::Success)
            onDropboxLogin(code);
        break;
    }
    default:
        break;
    }
}

// Reached from the login event or directly from onImportSource. Success opens the private car
// list; anything else asks for the import source again.
void cCarSelectWindow::onDropboxLogin(int32_t code)
{
    cContentManager* content = manager();
    // Taken off on every result, or the next login would call this method once more for the old
    // registration.
    if (cDropboxClient* client = cSingleton<cDropboxClient>::mSingleton)
        client->getLoginEvent().removeListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onDropboxLogin));
    if (content)
        content->onDropboxLogin(code);
    if (code == eDropboxEvent::Success)
    {
        if (content)
            content->mBrowseMode = 0;
        if (mDock)
            mDock->openWindow("carlist");
    }
    else
        startImport();
}

void cCarSelectWindow::openLinkDialog()
{
    // Each opening starts with an empty link, matching the hint shown in the box.
    mLinkText.clear();
    Tesk::cDockLayout* layer = addModalLayer(kLinkLayerTag);
    if (!layer)
        return;
    Tesk::cSprite* popup = addPopup(layer);
    auto* title = new Tesk::cMultiLabel("DOWNLOAD #FFC444CONTENT#BASE FROM LINK", "fonts/font_small.fnt", 750.0f);
    title->setAnchorPoint({0.5f, 1.0f});
    title->setPosition(450.0f, 288.0f);
    popup->addChild(title, 2);
    const auto click = fastdelegate::MakeDelegate(this, &cCarSelectWindow::onButton);
    addTextButton(popup, kDownloadTag, "DOWNLOAD", {0.0f, 0.0f}, {90.0f, 20.0f}, 2)
        ->getClickEvent()
        .addListener(click, this);
    Tesk::cButton* cancel = addTextButton(popup, kLinkCancelTag, "CANCEL", {1.0f, 0.0f}, {800.0f, 20.0f}, 2);
    // The Back key acts as a press of CANCEL.
    cancel->setKeyCode(Tesk::eGuiKey::Back);
    cancel->getClickEvent().addListener(click, this);
    auto* label = new Tesk::cLabel("LINK:", "fonts/font_small.fnt");
    label->setAnchorPoint({0.0f, 1.0f});
    label->setPosition(40.0f, 185.0f);
    popup->addChild(label, 2);
    auto* box = new cButtonNormal("images/share/searchbox.png", "INSERT DROPBOX LINK...", "fonts/font_small.fnt");
    box->setAnchorPoint({0.5f, 1.0f});
    box->setPosition(500.0f, 193.0f);
    box->setTouchMargins(342.0f, 342.0f, 5.0f, 42.0f);
    box->getClickEvent().addListener(click, this);
    popup->addChildWithTag(box, 3, kLinkBoxTag);
}

// Shortens a link for the box; the full text stays in mLinkText. Up to 25 bytes are shown whole. A
// longer link gives an empty caption unless it contains the prefix somewhere, and an empty prefix
// counts as not found. A 40-byte link with the prefix is cut at byte 15 and becomes three dots and
// its last 25 bytes.
std::string cCarSelectWindow::linkCaption(const std::string& link, const std::string& webPrefix)
{
    if (link.size() < 26)
        return link;
    if (webPrefix.empty() || link.find(webPrefix) == std::string::npos)
        return "";
    // The last 25 bytes, from the first whole character among them.
    size_t start = link.size() - 25;
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If the cut falls between 0xC3
    // and 0xA9, then 0xA9 & 0xC0 is 0x80 and the byte is skipped, so the caption never starts in
    // the middle of a character.
    while (start < link.size() && (uint8_t(link[start]) & 0xC0) == 0x80)
        ++start;
    return "..." + link.substr(start);
}

void cCarSelectWindow::onLinkTyped(cTextInput* input)
{
    mLinkText = input->getText();
    const Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton;
    const std::string prefix = settings ? settings->getString("dropbox_web_prefix") : std::string();
    // The box is looked up by tag at this moment instead of being kept as a pointer, so nothing is
    // touched if the dialog has gone.
    if (auto* box = getChildAs<Tesk::cButton>(findRootLayer(kLinkLayerTag), kLinkBoxTag))
        box->setLocalizedText(linkCaption(mLinkText, prefix).c_str());
}

void cCarSelectWindow::onCarDownloaded(const uint8_t* bytes, int32_t length, const char*)
{
    // Removed before the result is looked at, so that success and failure alike free the screen.
    removeRootLayer(kWaitLayerTag);
    cUserData* user = progress();
    int32_t index = -1;
    // Typed links name no community record: the car keeps no source id.
    const int32_t result = importSharedCar(bytes, length, "", index);
    // On failure the link dialog and mLinkText stay, so the player can correct the link and try
    // again.
    if (result != eCarImport::Imported || !user)
    {
        showImportFailure(result);
        return;
    }
    // importSharedCar has filled in index with the new car's place. The link is stored before
    // saveAll, so the save includes it.
    user->setCarLink(index, mLinkText.c_str());
    if (IMenuApplication* app = applicationOf(mDock))
        app->saveAll();
    if (!mDock)
        return;
    if (IGarageHub* garage = hub())
    {
        // The carousel is rebuilt first so that it holds the new car when showCar selects it.
        // Clearing the add-car return keeps car select from showing the add-car entry instead.
        garage->rebuildCarList();
        garage->showCar(user->getCarVehicle(index), index, false, true);
        garage->setAddCarReturn(false);
    }
    removeRootLayer(kLinkLayerTag);
    mDock->openWindow("carselect", 0, 1, false);
}

void cCarSelectWindow::openRateDialog()
{
    if (!canRateCurrentCar())
        return;
    Tesk::cDockLayout* layer = addModalLayer(kRateLayerTag);
    if (!layer)
        return;
    Tesk::cSprite* popup = addPopup(layer);
    auto* title = new Tesk::cLabel("RATE THIS CONTENT", "fonts/font_small.fnt");
    title->setAnchorPoint({0.5f, 1.0f});
    title->setPosition(450.0f, 288.0f);
    popup->addChild(title, 2);
    // Not tested for null: canRateCurrentCar has already returned false without user data.
    const cUserData* user = progress();
    auto* name = new Tesk::cMultiLabel(Tesk::formatGuiText("#FFC444%s", user->getCarName(user->getCurrentCar())),
                                       "fonts/font_small.fnt", 450.0f);
    name->setAnchorPoint({0.5f, 1.0f});
    name->setPosition(450.0f, 218.0f);
    popup->addChild(name, 2);
    const auto click = fastdelegate::MakeDelegate(this, &cCarSelectWindow::onButton);
    for (int32_t i = 0; i < 5; ++i)
    {
        auto* star = new Tesk::cButton("images/level_star_slot.png");
        star->setAnchorPoint({0.5f, 1.0f});
        // The five stars stand at x 310, 380, 450, 520 and 590, centred on the title at 450.
        star->setPosition(310.0f + 70.0f * float(i), 170.0f);
        star->getClickEvent().addListener(click, this);
        popup->addChildWithTag(star, 3, kFirstStarTag + i);
    }
    Tesk::cButton* rate = addTextButton(popup, kRateSendTag, "RATE", {0.0f, 0.0f}, {20.0f, 10.0f}, 2);
    rate->setTextColor(kSharingHighlight);
    rate->getClickEvent().addListener(click, this);
    addTextButton(popup, kReportTag, "REPORT", {0.5f, 0.0f}, {450.0f, 10.0f}, 2)
        ->getClickEvent()
        .addListener(click, this);
    Tesk::cButton* cancel = addTextButton(popup, kRateCancelTag, "CANCEL", {1.0f, 0.0f}, {880.0f, 10.0f}, 2);
    cancel->setKeyCode(Tesk::eGuiKey::Back);
    cancel->getClickEvent().addListener(click, this);
}

void cCarSelectWindow::openReportDialog()
{
    showReportDialog(kReportTags, fastdelegate::MakeDelegate(this, &cCarSelectWindow::onButton), this);
}

// Ends a rating, whether the finished event fired or the rating could not be started. The rate
// button is hidden once the car counts as rated or is not an imported one; after a failed rating
// it stays for another try.
void cCarSelectWindow::onRated()
{
    if (cContentManager* content = manager())
        content->getRateFinishedEvent().removeListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onRated));
    const cUserData* user = progress();
    if (user && (user->isCarRated(user->getCurrentCar()) || !user->isImportedCar(user->getCurrentCar())))
        if (Tesk::cWidget* rate = getChildByTag(kRateTag))
            rate->setVisible(false);
    // mChosenRating holds 1 to 5 for chosen stars, -1 while a rating is on its way and 0 for none.
    // Back at 0, the stars react again.
    mChosenRating = 0;
}

void cCarSelectWindow::onSharingButton(int32_t tag)
{
    cUserData* user = progress();
    cContentManager* content = manager();
    if (tag == kRateTag)
        openRateDialog();
    else if (tag >= kFirstStarTag && tag <= kLastStarTag)
    {
        // Stars are still while a rating is on its way.
        if (mChosenRating < 0)
            return;
        // Tag 31 gives 3 stars: 29 to 31 are drawn filled, 32 and 33 as empty slots.
        mChosenRating = tag - kFirstStarTag + 1;
        Tesk::cWidget* layer = findRootLayer(kRateLayerTag);
        for (int32_t i = kFirstStarTag; i <= kLastStarTag; ++i)
            if (auto* star = getChildAs<Tesk::cButton>(layer, i))
                star->setImageFilename(i <= tag ? "images/level_star.png" : "images/level_star_slot.png");
    }
    else if (tag == kRateSendTag)
    {
        // The test for 0 or less covers both no star chosen and a rating still on its way, so a
        // second one cannot start meanwhile.
        if (mChosenRating <= 0 || !user || !canRateCurrentCar())
            return;
        removeRootLayer(kRateLayerTag);
        // Copied first, because the member is about to become the -1 marker.
        const int32_t stars = mChosenRating;
        mChosenRating = -1;
        if (!content)
        {
            onRated();
            return;
        }
        // Added before rateCar so the finished event has its listener. If rateCar returns false,
        // onRated is called directly and also takes the listener off.
        content->getRateFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onRated), this);
        // Only cars with their community id are rated: by that id, never by a link.
        if (!content->rateCar(user->getCarSourceId(user->getCurrentCar()), stars, false))
            onRated();
    }
    else if (tag == kRateCancelTag)
        removeRootLayer(kRateLayerTag);
    else if (tag == kReportTag)
        openReportDialog();
    else if (tag == kReportTags.send)
    {
        const char* source = user ? user->getCarSourceId(user->getCurrentCar()) : nullptr;
        // The reasons are read from the dialog's tags, so this comes before the layer is removed.
        // Without an id nothing is sent, yet the dialog still closes.
        if (source && *source && content)
            content->reportCar(source, reportReasons(kReportTags));
        removeRootLayer(kReportTags.layer);
    }
    else if (tag == kReportTags.close)
        removeRootLayer(kReportTags.layer);
    else if (tag == kLinkCancelTag)
        removeRootLayer(kLinkLayerTag);
    else if (tag == kLinkBoxTag)
    {
        auto* input = new cTextInput(mLinkText, kLinkChars);
        input->getFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onLinkTyped), this);
        input->show();
    }
    else if (tag == kDownloadTag)
    {
        if (mLinkText.size() < kShortestLink)
        {
            showOkBox("ERROR", "INVALID LINK! PLEASE TRY ANOTHER LINK!");
            return;
        }
        // Put up before the download starts, since onCarDownloaded is what removes it; a callback
        // arriving during the call would otherwise leave the layer standing.
        addWaitLayer(kWaitLayerTag, kWaitCircleTag, kWaitDimmerTag);
        // The copy keeps the pointer valid during the call even if mLinkText changes.
        // onCarDownloaded later reads mLinkText itself for the car's stored link.
        const std::string link = mLinkText;
        downloadSharedCar(link.c_str(), nullptr, this, [this](const uint8_t* bytes, int32_t length, const char* id) {
            onCarDownloaded(bytes, length, id);
        });
    }
}
