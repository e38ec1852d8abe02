// The car editor's sharing: a screenshot through the share sheet, the car's file uploaded to the
// player's file storage, or published to the community (upload, shared link, then the record's
// preview updated or a new record inserted).
#include "engine/core/cConfig.h"
#include "engine/core/cSettings.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/SharingDialogs.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cCarEditWindow.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/cTextInput.h"
#include "game/online/cContentManager.h"
#include "game/online/cDropboxClient.h"
#include "game/online/cShareSheet.h"

namespace
{

// Handlers tell widgets apart by these tags and later callbacks find layers and children through
// them. The message box answers share one switch in onShareDialogButton and the dialog widgets
// another in onShareWidget, so two entries of the same switch must not share a number.
enum : int32_t
{
    kFlashTag = 31,
    kScreenshotTag = 35,
    kUploadAnswerTag = 36,
    kUploadTag = 37,
    kLoginTag = 38,
    kOverwriteYesTag = 40,
    kOverwriteNoTag = 41,
    kWaitCircleTag = 42,
    kUploadLayerTag = 43,
    kNameTag = 44,
    kCloseTag = 45,
    kPublishBoxTag = 46,
    kThumbnailTag = 47,
    kTermsLayerTag = 50,
    kTermsLinkTag = 51,
    kDeclineTag = 52,
    kTermsOkTag = 53,
    kAcceptBoxTag = 54,
    kWaitLayerTag = 800,
};
// At four bytes a pixel a thumbnail of this size takes 100 * 80 * 4 = 32000 bytes, the least
// onLinkLookup accepts before it publishes or updates a record.
constexpr int32_t kThumbWidth = 100;
constexpr int32_t kThumbHeight = 80;
constexpr int32_t kNameChars = 12;
const Tesk::sGuiColor3f kWhite(1.0f, 1.0f, 1.0f);
// The two states of the checkbox lie side by side in one image: unchecked starts at x 0, checked
// at x 48, each 48 by 48.
const Tesk::sGuiImageRect kBoxOff{0.0f, 0.0f, 48.0f, 48.0f};
const Tesk::sGuiImageRect kBoxOn{48.0f, 0.0f, 48.0f, 48.0f};
const char* const kPublishFailed =
    "FAILED TO PUBLISH YOUR CONTENT, PLEASE TRY AGAIN LATER OR CHECK YOUR INTERNET CONNECTION!";
const char* const kUploadFailed = "FAILED TO UPLOAD YOUR CONTENT, PLEASE TRY AGAIN LATER!";
const char* const kLoginFailed = "FAILED TO LOGIN DROPBOX, PLEASE TRY AGAIN LATER OR CHECK YOUR INTERNET CONNECTION!";
const char* const kPublished = "YOUR CONTENT HAS BEEN PUBLISHED NOW!";

// Gives the singleton's current pointer without creating anything. It can be null, so callers
// check it before use.
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// Missing settings read as an empty string. The callers treat that as "not set": an empty share
// link is passed on as null, and an empty terms address is not opened.
std::string setting(const char* key)
{
    const Tesk::cSettings* settings = service<Tesk::cSettings>();
    return settings ? settings->getString(key) : std::string();
}

// Adds the label to the popup and returns it so the caller can adjust it further, as the terms
// dialog does to hang its link button on the text.
Tesk::cMultiLabel* addTitle(Tesk::cWidget* popup, const char* text, float width, const Tesk::sGuiVec2& anchor,
                            const Tesk::sGuiVec2& place, int32_t z)
{
    auto* label = new Tesk::cMultiLabel(text, "fonts/font_small.fnt", width);
    label->setAnchorPoint(anchor);
    label->setPosition(place);
    popup->addChild(label, z);
    return label;
}

// The tag is what lets later handlers find the box again: the upload step reads the publish box
// that way after the dialog was built.
Tesk::cCheckbox* addCheckbox(Tesk::cWidget* popup, int32_t tag, const Tesk::sGuiVec2& place, int32_t z)
{
    auto* box = new Tesk::cCheckbox("images/checkbox.png", kBoxOff, kBoxOn);
    box->setAnchorPoint({0.5f, 1.0f});
    box->setPosition(place);
    popup->addChildWithTag(box, z, tag);
    return box;
}

} // namespace

// A custom car gets the screenshot button plus either UPLOAD or, while no Dropbox account is
// linked, the login button. Other cars get the screenshot alone. With no user data the car counts
// as not custom.
void cCarEditWindow::openShareDialog()
{
    if (Tesk::cConfig* config = service<Tesk::cConfig>())
        config->setInt("cshare_tutorial", 3);
    if (IMenuApplication* app = mApp)
        app->saveAll();
    const cUserData* user = service<cUserData>();
    const bool custom = user && user->isCustomCar(user->getCurrentCar());
    auto* box = custom ? new cMessageBox("SHARE",
                                         "Share your car as a screenshot, or upload it to Dropbox, or publish to "
                                         "the community!",
                                         0, true, 50.0f)
                       : new cMessageBox("SHARE", "Share your car as a screenshot!", 1, true, 50.0f);
    box->addButton(kScreenshotTag, "SHARE", kWhite);
    if (custom)
    {
        if (isDropboxLinked())
            box->addButton(kUploadAnswerTag, "UPLOAD", kWhite);
        else
            box->addButton(kLoginTag, "", cMessageBox::kNoKey, "images/share/button_dropbox_login.png");
    }
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onShareDialogButton), this);
    box->show();
}

// Serves two message boxes, the share choice and the overwrite question from onFileChecked, told
// apart by the tag of the pressed button.
void cCarEditWindow::onShareDialogButton(cMessageBox* box)
{
    switch (box->getPressedTag())
    {
    case kScreenshotTag:
        shareScreenshot();
        break;
    case kUploadAnswerTag:
    {
        const Tesk::cConfig* config = service<Tesk::cConfig>();
        // A missing config or key counts as not accepted, so the terms are shown before the upload
        // dialog.
        if (config && config->getIntOr("dropboxTosAccepted", 0) == 1)
            openUploadDialog(true);
        else
            openTermsDialog();
        break;
    }
    case kLoginTag:
    {
        cDropboxClient* client = service<cDropboxClient>();
        if (!client)
        {
            showResult("ERROR", kLoginFailed);
            break;
        }
        // The listener is in place before authorize starts, so an answer through the event is not
        // missed. The returned code then splits three ways: a failure removes the listener and
        // reports, a success goes on at once, and any other code leaves the listener waiting for
        // the event.
        client->getLoginEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onDropboxLogin), this);
        const int32_t code = client->authorize();
        if (cContentManager* content = service<cContentManager>())
            content->onDropboxLogin(code);
        if (code == eDropboxEvent::LoginFailed)
        {
            client->getLoginEvent().removeListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onDropboxLogin));
            showResult("ERROR", kLoginFailed);
        }
        else if (code == eDropboxEvent::Success)
            onDropboxLogin(code);
        break;
    }
    case kOverwriteYesTag:
    {
        // The name typed in the upload dialog was already stored on the car when UPLOAD was
        // pressed, so it is read from there.
        const cUserData* user = service<cUserData>();
        startUpload(user ? user->getCarName(user->getCurrentCar()) : "");
        break;
    }
    case kOverwriteNoTag:
        // Answering NO brings the upload dialog back with the same publish choice, and with the
        // name just stored on the car, so the player can pick another one.
        openUploadDialog(mPublishChoice);
        break;
    default:
        break;
    }
}

// Reached from the login event or directly from onShareDialogButton when authorize succeeds at
// once. Removing the listener here keeps a later login from running it again. On success the share
// dialog is rebuilt, which checks anew whether the account is linked and chooses its button
// accordingly.
void cCarEditWindow::onDropboxLogin(int32_t code)
{
    removeRootLayer(kWaitLayerTag);
    if (cDropboxClient* client = service<cDropboxClient>())
        client->getLoginEvent().removeListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onDropboxLogin));
    if (code == eDropboxEvent::Success)
        openShareDialog();
}

void cCarEditWindow::shareScreenshot()
{
    setVisible(false);
    if (mDock)
        mDock->setTopPanelVisible(false);
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    if (!gui)
        return;
    auto* flash = new Tesk::cDockLayout(1, {960.0f, 640.0f}, true);
    auto* white = new Tesk::cSprite(gui->getWhiteImage());
    white->setAnchorPoint({0.0f, 0.0f});
    // The image grows from its corner anchor, so even a one-pixel white image covers the 960 by
    // 640 layout at this scale.
    white->setScale(1000.0f);
    white->setOpacity(0.0f);
    // Fade in, hold and fade out take 0.05 + 0.05 + 0.2 = 0.3, which ends before the queued event
    // at 0.5.
    white->runAction(new Tesk::cGuiSequence(
        Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 1.0f, Tesk::eGuiEase::Linear, 0.05f, 1.0f),
        new Tesk::cGuiDelay(0.05f),
        Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 0.0f, Tesk::eGuiEase::Linear, 0.2f, 1.0f)));
    flash->addChild(white, 0);
    gui->getRootWidget()->addChildWithTag(flash, Tesk::cWidget::kTopZ, kFlashTag);
    gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cCarEditWindow::onFlashDone), this,
                                  Tesk::eEventFlags::OneShot, 0.5f);
}

void cCarEditWindow::onFlashDone(float)
{
    // The flash layer goes before the share call, so it is no longer in the scene when the sheet
    // is asked for the screenshot.
    removeRootLayer(kFlashTag);
    if (cShareSheet* sheet = service<cShareSheet>())
    {
        const std::string link = setting("share_link");
        sheet->share(setting("share_text").c_str(), "screenshot", link.empty() ? nullptr : link.c_str());
    }
    // Bringing the menus back waits for a further event rather than following the share call
    // directly, so they stay hidden for a while after it.
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cCarEditWindow::onScreenshotDone), this,
                                      Tesk::eEventFlags::OneShot, 0.3f);
}

void cCarEditWindow::onScreenshotDone(float)
{
    setVisible(true);
    if (mDock)
        mDock->setTopPanelVisible(true);
}

// Acceptance is enforced by visibility: OK starts hidden and onTermsBox shows it while the box is
// checked. DECLINE just closes the layer, while OK stores the acceptance and continues to the
// upload dialog.
void cCarEditWindow::openTermsDialog()
{
    Tesk::cDockLayout* layer = addModalLayer(kTermsLayerTag);
    if (!layer)
        return;
    Tesk::cSprite* popup = addPopup(layer);
    const auto click = fastdelegate::MakeDelegate(this, &cCarEditWindow::onShareWidget);
    addTitle(popup, "TERMS OF SERVICE", 750.0f, {0.5f, 1.0f}, {450.0f, 288.0f}, 2);
    Tesk::cMultiLabel* read =
        addTitle(popup, "READ TERMS OF SERVICE #FFC444HERE", 750.0f, {0.5f, 1.0f}, {450.0f, 238.0f}, 2);
    read->setActive(true);
    // A fully transparent button, added as the label's child, supplies the click event for the
    // link in the text.
    auto* link = new Tesk::cButton("images/button.png");
    link->setScale(0.7f);
    link->setOpacity(0.0f);
    link->setAnchorPoint({1.0f, 0.0f});
    link->setPosition(630.0f, -20.0f);
    link->getClickEvent().addListener(click, this);
    read->addChildWithTag(link, 10, kTermsLinkTag);
    auto* decline = new cButtonNormal("images/button.png", "DECLINE", "fonts/font_small.fnt");
    decline->setAnchorPoint({0.0f, 1.0f});
    decline->setPosition(100.0f, 100.0f);
    // The Back key acts as DECLINE, so leaving the dialog that way stores no acceptance.
    decline->setKeyCode(Tesk::eGuiKey::Back);
    decline->getClickEvent().addListener(click, this);
    popup->addChildWithTag(decline, 3, kDeclineTag);
    auto* ok = new cButtonNormal("images/button.png", "OK", "fonts/font_small.fnt");
    ok->setAnchorPoint({1.0f, 1.0f});
    ok->setPosition(800.0f, 100.0f);
    ok->setVisible(false);
    ok->getClickEvent().addListener(click, this);
    popup->addChildWithTag(ok, 10, kTermsOkTag);
    Tesk::cCheckbox* accept = addCheckbox(popup, kAcceptBoxTag, {110.0f, 195.0f}, 2);
    accept->getChangedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onTermsBox), this);
    addTitle(popup, "I ACCEPT&AGREE WITH #FFC444TERMS OF SERVICE.", 750.0f, {0.0f, 1.0f}, {155.0f, 190.0f}, 2);
}

// Follows the box both ways: unchecking it hides OK again.
void cCarEditWindow::onTermsBox(Tesk::cCheckbox* box)
{
    if (Tesk::cWidget* ok = getChildAs<Tesk::cWidget>(findRootLayer(kTermsLayerTag), kTermsOkTag))
        ok->setVisible(box->isChecked());
}

// The argument is just the starting state of the publish box; the final choice is read when UPLOAD
// is pressed. mUploadName starts as the car's stored name and changes when onNameTyped accepts a
// new one.
void cCarEditWindow::openUploadDialog(bool publish)
{
    const cUserData* user = service<cUserData>();
    mUploadName = user ? user->getCarName(user->getCurrentCar()) : "";
    Tesk::cDockLayout* layer = addModalLayer(kUploadLayerTag);
    if (!layer)
        return;
    Tesk::cSprite* popup = addPopup(layer);
    const Tesk::sGuiVec2 size = popup->getContentSize();
    const auto click = fastdelegate::MakeDelegate(this, &cCarEditWindow::onShareWidget);
    addTitle(popup, "UPLOAD #FFC444CONTENT", 750.0f, {0.5f, 1.0f}, {450.0f, 288.0f}, 2);
    auto* upload = new Tesk::cButton("images/button.png", "UPLOAD", "fonts/font_small.fnt");
    upload->setAnchorPoint({0.5f, 0.0f});
    upload->setPosition(460.0f, 20.0f);
    upload->getClickEvent().addListener(click, this);
    popup->addChildWithTag(upload, 10, kUploadTag);
    auto* close = new cButtonNormal("images/share/button_x.png", "");
    close->setAnchorPoint({1.0f, 1.0f});
    close->setPosition(size.x - 8.0f, 304.0f);
    close->setKeyCode(Tesk::eGuiKey::Back);
    close->getClickEvent().addListener(click, this);
    popup->addChildWithTag(close, 2, kCloseTag);
    auto* name = new cButtonNormal("images/share/searchbox.png", mUploadName.c_str(), "fonts/font_small.fnt");
    name->setAnchorPoint({0.5f, 1.0f});
    name->setPosition(514.0f, 223.0f);
    name->setTouchMargins(342.0f, 342.0f, 5.0f, 22.0f);
    name->getClickEvent().addListener(click, this);
    popup->addChildWithTag(name, 3, kNameTag);
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    // A transparent placeholder holds the thumbnail's place. onThumbnail finds it by tag, swaps in
    // the picture and fades it in, so until then nothing is seen there.
    auto* thumbnail = new Tesk::cSprite(gui ? gui->getWhiteImage() : nullptr);
    thumbnail->setAnchorPoint({0.0f, 0.5f});
    thumbnail->setPosition(44.0f, 178.0f);
    thumbnail->setOpacity(0.0f);
    popup->addChildWithTag(thumbnail, 3, kThumbnailTag);
    addCheckbox(popup, kPublishBoxTag, {194.0f, 160.0f}, 2)->setChecked(publish);
    addTitle(popup, "PUBLISH TO #FFC444COMMUNITY", 500.0f, {0.5f, 1.0f}, {455.0f, 150.0f}, 2);
    // The picture comes back through a callback. Without a hub none is requested and the
    // placeholder stays transparent.
    if (IGarageHub* hub = world())
        hub->requestCarThumbnail(kThumbWidth, kThumbHeight,
                                 fastdelegate::MakeDelegate(this, &cCarEditWindow::onThumbnail));
}

// The dialog may have been closed before the picture arrives. The sprite is then not found and the
// call returns before touching mThumbnail, so the earlier contents stay.
void cCarEditWindow::onThumbnail(int32_t width, int32_t height, const uint8_t* pixels)
{
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    auto* sprite = getChildAs<Tesk::cSprite>(findRootLayer(kUploadLayerTag), kThumbnailTag);
    if (!gui || !sprite || !pixels || width <= 0 || height <= 0)
        return;
    // Four bytes a pixel: 100 by 80 gives 32000 bytes. The copy outlives the callback because the
    // upload and publish steps use it later.
    mThumbnail.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    // The preview image has one fixed resource name. If an earlier dialog created it, its old
    // contents are unloaded and the resource is filled again; otherwise it is created.
    auto* image = dynamic_cast<Tesk::cImage*>(gui->findResource("prevCarThm.png"));
    if (image)
        image->unload();
    else
        image = dynamic_cast<Tesk::cImage*>(gui->createResource(Tesk::eGuiResourceType::Image, "prevCarThm.png"));
    if (!image ||
        !image->createFromPixels(mThumbnail.data(), mThumbnail.size(), width, height, Tesk::cImage::kFormatRGBA8))
        return;
    sprite->setImage(image);
    sprite->runAction(
        Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 1.0f, Tesk::eGuiEase::Linear, 0.5f, 1.0f));
}

// A rejected name changes just the text shown in the box. mUploadName keeps the last accepted
// name, and UPLOAD works with that one.
void cCarEditWindow::onNameTyped(cTextInput* input)
{
    const std::string text = input->getText();
    auto* box = getChildAs<Tesk::cButton>(findRootLayer(kUploadLayerTag), kNameTag);
    // size() counts bytes: "abc" is refused and "abcd" accepted.
    if (text.size() <= 3)
    {
        if (box)
            box->setLocalizedText("NAME IS SHORT(MIN. LENGTH: 4)!");
        return;
    }
    if (box)
        box->setLocalizedText(text.c_str());
    mUploadName = text;
}

// One click handler for the widgets of both the terms and the upload dialog, told apart by tag.
void cCarEditWindow::onShareWidget(Tesk::cWidget* button)
{
    switch (button->getTag())
    {
    case kTermsLinkTag:
        if (cDeviceAndSystem* device = cDeviceAndSystem::mInstance)
        {
            const std::string url = setting("terms_of_service_url");
            if (!url.empty())
                device->openURL(url.c_str(), true, {});
        }
        break;
    case kDeclineTag:
        // Nothing is written to the config, so the terms come up again at the next UPLOAD from the
        // share dialog.
        removeRootLayer(kTermsLayerTag);
        break;
    case kTermsOkTag:
        removeRootLayer(kTermsLayerTag);
        if (Tesk::cConfig* config = service<Tesk::cConfig>())
            config->setInt("dropboxTosAccepted", 1);
        openUploadDialog(true);
        break;
    case kNameTag:
    {
        auto* input = new cTextInput("", kNameChars);
        input->getFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onNameTyped), this);
        input->show();
        break;
    }
    case kCloseTag:
        removeRootLayer(kUploadLayerTag);
        break;
    case kUploadTag:
    {
        cUserData* user = service<cUserData>();
        cDropboxClient* client = service<cDropboxClient>();
        // The name can be too short without any typing, since it starts as the car's stored name.
        // The click then does nothing and the dialog stays open.
        if (mUploadName.size() < 4 || !user)
            return;
        // The later steps read the name from the user data and not from mUploadName, so it has to
        // be stored before the file check starts.
        user->setCarName(user->getCurrentCar(), mUploadName.c_str());
        user->save(true);
        // The box lives in the upload layer, so its state is copied to mPublishChoice before that
        // layer is removed. The copy later decides whether the upload goes on to publishing and
        // which failure text is shown.
        auto* box = getChildAs<Tesk::cCheckbox>(findRootLayer(kUploadLayerTag), kPublishBoxTag);
        mPublishChoice = box && box->isChecked();
        removeRootLayer(kUploadLayerTag);
        showWait();
        if (!client)
        {
            failSharing();
            return;
        }
        // Listening starts before the check so that even an immediate answer reaches
        // onFileChecked, which decides whether to upload, ask or give up.
        client->getFileCheckedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onFileChecked),
                                                  this);
        client->checkFile(cContentManager::makeDropboxFileName(mUploadName.c_str()).c_str());
        break;
    }
    default:
        break;
    }
}

// Three outcomes: a failed check stops the sharing, an existing file asks the player first, and a
// missing file is uploaded directly. The listener is removed first so the next check does not call
// this twice.
void cCarEditWindow::onFileChecked(int32_t code)
{
    if (cDropboxClient* client = service<cDropboxClient>())
        client->getFileCheckedEvent().removeListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onFileChecked));
    const cUserData* user = service<cUserData>();
    const std::string name = user ? user->getCarName(user->getCurrentCar()) : "";
    // A check that failed (107) says nothing of the file: never upload over it unasked.
    if (code > eDropboxEvent::FileMissing || name.empty())
    {
        failSharing();
        return;
    }
    // Success here means the file was found. The wait layer is taken down before the question, and
    // startUpload puts it back if the answer is YES.
    if (code == eDropboxEvent::Success)
    {
        removeRootLayer(kWaitLayerTag);
        auto* box =
            new cMessageBox("UPLOAD", "This file already exists! Do you want to overwrite it?", 0, false, 50.0f);
        box->addButton(kOverwriteNoTag, "NO", Tesk::eGuiKey::Back, kWhite);
        box->addButton(kOverwriteYesTag, "YES", kWhite);
        box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onShareDialogButton), this);
        box->show();
        return;
    }
    startUpload(name);
}

// Called with the wait layer still up after a file check, or without one after the overwrite
// question. Removing it before adding it leaves a single wait layer in both cases.
void cCarEditWindow::startUpload(const std::string& name)
{
    removeRootLayer(kWaitLayerTag);
    showWait();
    cDropboxClient* client = service<cDropboxClient>();
    cContentManager* content = service<cContentManager>();
    if (!client || !content)
    {
        failSharing();
        return;
    }
    // Listening first: the upload may answer before it returns.
    const auto listener = fastdelegate::MakeDelegate(this, &cCarEditWindow::onUploadFinished);
    client->getUploadEvent().addListener(listener, this);
    // With no thumbnail received, null is passed in place of the picture.
    const uint8_t* pixels = mThumbnail.empty() ? nullptr : mThumbnail.data();
    // Just the value 2 counts as a started upload. Otherwise the failure is reported here, and the
    // listener is removed first so that a later upload event cannot report again.
    if (content->uploadCarData(pixels, name.c_str(), kThumbWidth, kThumbHeight) != 2)
    {
        client->getUploadEvent().removeListener(listener);
        failSharing();
    }
}

// A plain upload ends here with its message. For publishing, the wait layer stays up while the
// shared link is requested, and onSharedLink carries on from there.
void cCarEditWindow::onUploadFinished(int32_t code)
{
    cDropboxClient* client = service<cDropboxClient>();
    cContentManager* content = service<cContentManager>();
    if (client)
        client->getUploadEvent().removeListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onUploadFinished));
    if (code != eDropboxEvent::Success || !client || !content)
    {
        failSharing();
        return;
    }
    // The stored files have just changed, so the manager's list of own uploads is marked as not
    // loaded.
    content->setOwnUploadsLoaded(false);
    if (!mPublishChoice)
    {
        showResult("UPLOAD", "YOUR CONTENT HAS BEEN UPLOADED TO DROPBOX!");
        return;
    }
    const cUserData* user = service<cUserData>();
    const std::string name = user ? user->getCarName(user->getCurrentCar()) : "";
    client->getSharedLink(cContentManager::makeDropboxFileName(name.c_str()).c_str(), this,
                          [this](const std::string& link) { onSharedLink(link); });
}

// Finds out whether the community already has a record for this link. A non-null return is an id
// known at once, and its preview is updated here; null means the answer comes through
// onLinkLookup.
void cCarEditWindow::onSharedLink(const std::string& link)
{
    cContentManager* content = service<cContentManager>();
    if (link.empty() || !content)
    {
        failSharing();
        return;
    }
    const auto listener = fastdelegate::MakeDelegate(this, &cCarEditWindow::onLinkLookup);
    // Added before the lookup so an early answer is caught, and removed again below when the id is
    // returned directly.
    content->getLookupEvent().addListener(listener, this);
    const char* known = content->lookupCarByLink(link.c_str());
    if (!known)
        return;
    content->getLookupEvent().removeListener(listener);
    // Copied into a string of our own, so the id does not depend on the manager's buffer during
    // the next call.
    const std::string id = known;
    if (!content->updatePreview(id.c_str(), mThumbnail.data(),
                                fastdelegate::MakeDelegate(this, &cCarEditWindow::onPreviewUpdated), this))
        failSharing();
}

// Status 2 inserts a new record for the current car and status 1 updates the preview of the record
// found. Other values start nothing and end as a failure, as does a request that could not be
// started.
void cCarEditWindow::onLinkLookup(Tesk::cEventParam<sResult>* param)
{
    cContentManager* content = service<cContentManager>();
    if (content)
        content->getLookupEvent().removeListener(fastdelegate::MakeDelegate(this, &cCarEditWindow::onLinkLookup));
    const cUserData* user = service<cUserData>();
    // A thumbnail shorter than 32000 bytes, an empty one included, ends the publishing here,
    // before its pixels are passed on.
    if (!content || !user || !param || mThumbnail.size() < size_t(kThumbWidth * kThumbHeight * 4))
    {
        failSharing();
        return;
    }
    const sResult result = param->getValue();
    bool started = false;
    if (result.status == 2)
        started = content->publishCar(user->getCarName(user->getCurrentCar()), mThumbnail.data(),
                                      user->getCarVehicle(user->getCurrentCar()),
                                      fastdelegate::MakeDelegate(this, &cCarEditWindow::onCarPublished), this);
    else if (result.status == 1)
        started = content->updatePreview(result.id.c_str(), mThumbnail.data(),
                                         fastdelegate::MakeDelegate(this, &cCarEditWindow::onPreviewUpdated), this);
    if (!started)
        failSharing();
}

void cCarEditWindow::onPreviewUpdated(const sDbResult& result)
{
    // Every failure counts, a request that timed out (failed -1, code 0) too.
    if (result.failed != 0)
    {
        failSharing();
        return;
    }
    showResult("PUBLISH", kPublished);
}

// The record is already in when this runs, so the reward step is an extra: if one of its services
// is missing it is skipped and the player still sees the success message.
void cCarEditWindow::onCarPublished(const sDbResult& result)
{
    if (result.failed != 0)
    {
        failSharing();
        return;
    }
    const cUserData* user = service<cUserData>();
    const cDropboxClient* client = service<cDropboxClient>();
    cContentManager* content = service<cContentManager>();
    if (user && client && content)
    {
        const int32_t car = user->getCurrentCar();
        // A car another player made earns its source car the reward.
        if (std::string(user->getCarAuthor(car)) != client->getAccountName())
            content->rewardSourceCar(user->getCarSourceId(car));
    }
    showResult("PUBLISH", kPublished);
}

// The common end of the failing steps. The text follows the choice stored when UPLOAD was pressed,
// so a failed plain upload does not speak of publishing.
void cCarEditWindow::failSharing()
{
    showResult("ERROR", mPublishChoice ? kPublishFailed : kUploadFailed);
}

// Takes the wait layer down before the message, so callers need not do it themselves. The login
// failure also comes through here, without having shown that layer.
void cCarEditWindow::showResult(const char* title, const char* text)
{
    removeRootLayer(kWaitLayerTag);
    showOkBox(title, text);
}

void cCarEditWindow::showWait()
{
    addWaitLayer(kWaitLayerTag, kWaitCircleTag, Tesk::cWidget::kNoTag);
}
