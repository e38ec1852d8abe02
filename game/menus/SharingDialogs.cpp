/*
 * Puts up the modal layers and boxes used around car sharing, cuts and cleans UTF-8 text, and
 * turns a downloaded car file into one of the player's cars. The wait layer and the report dialog
 * are both built on addModalLayer, which hangs a tagged layer on the GUI root; findRootLayer,
 * removeRootLayer and reportReasons reach it again by that tag alone, so the functions keep no
 * pointers between calls. An import checks everything first and pays last, and its result code is
 * what showImportFailure turns into a box. The GUI, content manager and progress singletons may be
 * missing, and each use tests for that.
 */
#include "game/menus/SharingDialogs.h"

#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cMessageBox.h"
#include "game/online/CarDataFile.h"
#include "game/online/cContentManager.h"

#include <utf8.h>

const Tesk::sGuiColor3f kSharingHighlight(1.0f, 0.76f, 0.26f);

namespace
{

const Tesk::sGuiColor3f kWhite(1.0f, 1.0f, 1.0f);
// Two 48 x 48 cells side by side in the checkbox image, handed to the checkbox in the order off,
// on.
const Tesk::sGuiImageRect kBoxOff{0.0f, 0.0f, 48.0f, 48.0f};
const Tesk::sGuiImageRect kBoxOn{48.0f, 0.0f, 48.0f, 48.0f};

Tesk::cWidget* guiRoot()
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    return gui ? gui->getRootWidget() : nullptr;
}

// The salts the files were signed with: the content manager's, else the settings'.
sCarDataSalts carDataSalts()
{
    if (const cContentManager* manager = cSingleton<cContentManager>::mSingleton)
        return {manager->getSetup().carDataSalt, manager->getSetup().carDataSalt2};
    return sCarDataSalts::fromSettings();
}

// Stands between the manager's delegate, which is called exactly once, and an owner that may be gone
// by then; deletes itself after the call.
class cDownloadForwarder
{
public:
    // Keeps the owner weakly, so a window closed during the download is noticed rather than
    // called.
    cDownloadForwarder(Tesk::cWeakPtrBase* owner, tCarDownloadDone done) : mOwner(owner), mDone(std::move(done)) {}
    void onDownloaded(const uint8_t* bytes, int32_t length, const char* id)
    {
        if (mOwner.isValid())
            mDone(bytes, length, id);
        // Must stay the last statement, since no member may be touched after it, and it needs an
        // object made with new. It also runs when the owner is gone, otherwise the forwarder would
        // leak.
        delete this;
    }

private:
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> mOwner;
    tCarDownloadDone mDone;
};

} // namespace

void downloadSharedCar(const char* link, const char* id, Tesk::cWeakPtrBase* owner, tCarDownloadDone done)
{
    cContentManager* manager = cSingleton<cContentManager>::mSingleton;
    if (!manager)
    {
        // Here `done` runs before downloadSharedCar returns, so the caller must have its state
        // ready before it starts the download.
        done(nullptr, 0, "");
        return;
    }
    // Nobody else holds the forwarder: the delegate carries a bare pointer, and the one call it
    // gets is what frees it.
    auto* forwarder = new cDownloadForwarder(owner, std::move(done));
    manager->downloadCar(link, id, fastdelegate::MakeDelegate(forwarder, &cDownloadForwarder::onDownloaded));
}

Tesk::cDockLayout* addModalLayer(int32_t tag)
{
    Tesk::cWidget* root = guiRoot();
    if (!root)
        return nullptr;
    auto* layer = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {960.0f, 640.0f}, true);
    layer->setEventHandler(&Tesk::cWidget::swallowAllEvents);
    root->addChildWithTag(layer, Tesk::cWidget::kTopZ, tag);
    return layer;
}

Tesk::cSprite* makeDimmer()
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    auto* dimmer = new Tesk::cSprite(gui ? gui->getWhiteImage() : nullptr);
    dimmer->setScale(1000.0f);
    dimmer->setColor({0.0f, 0.0f, 0.0f});
    dimmer->setOpacity(0.5f);
    dimmer->setPosition(160.0f, 240.0f);
    return dimmer;
}

Tesk::cSprite* makeWaitCircle()
{
    auto* circle = new Tesk::cSprite("images/loading_circle.png");
    circle->setPosition(480.0f, 320.0f);
    circle->setScale(0.7f);
    // Each round adds half a turn to the rotation reached so far, so the repeats join without a
    // jump back and a full turn takes 0.6 s.
    circle->runAction(new Tesk::cGuiRepeatForever(Tesk::cGuiLinearBy::create(
        Tesk::cWidget::getPropertyRotation(), 3.14159f, Tesk::eGuiEase::Linear, 0.3f, 1.0f)));
    return circle;
}

Tesk::cDockLayout* addWaitLayer(int32_t tag, int32_t circleTag, int32_t dimmerTag)
{
    Tesk::cDockLayout* layer = addModalLayer(tag);
    if (!layer)
        return nullptr;
    layer->addChildWithTag(makeWaitCircle(), 10, circleTag);
    layer->addChildWithTag(makeDimmer(), 10, dimmerTag);
    return layer;
}

Tesk::cSprite* addPopup(Tesk::cWidget* layer)
{
    layer->addChild(makeDimmer(), 0);
    auto* popup = new Tesk::cSprite("images/popup_small.png");
    popup->setAnchorPoint({0.5f, 0.5f});
    popup->setPosition(480.0f, 320.0f);
    popup->setActive(true);
    layer->addChild(popup, 1);
    return popup;
}

Tesk::cWidget* findRootLayer(int32_t tag)
{
    // Looks at the root's direct children only, which is where addModalLayer puts its layers. A
    // tag should therefore stand for one layer at a time.
    Tesk::cWidget* root = guiRoot();
    return root ? root->getChildByTag(tag) : nullptr;
}

bool removeRootLayer(int32_t tag)
{
    Tesk::cWidget* layer = findRootLayer(tag);
    if (!layer)
        return false;
    // Treat pointers into the layer as dead after this unless they hold a reference, because the
    // GUI deletes what nobody else holds.
    layer->removeFromParent();
    return true;
}

cMessageBox* showOkBox(const char* title, const char* text)
{
    // The texts go in as arguments of "%s", so a percent sign in them is shown and not read as a
    // format.
    auto* box = new cMessageBox(Tesk::formatGuiText("%s", title), Tesk::formatGuiText("%s", text), 0, false, 50.0f);
    // The Back key is tied to this button, so it answers the box just as a tap on OK does.
    box->addButton(0, "OK", Tesk::eGuiKey::Back, kWhite);
    box->show();
    return box;
}

// Only builds the dialog. Neither button closes it here: `onButton` gets the clicked widget, can
// tell close from send by the tags, and has to read reportReasons before it removes the layer, as
// the boxes go with it.
Tesk::cDockLayout* showReportDialog(const sReportTags& tags, fastdelegate::FastDelegate1<Tesk::cWidget*> onButton,
                                    Tesk::cWeakPtrBase* owner)
{
    Tesk::cDockLayout* layer = addModalLayer(tags.layer);
    if (!layer)
        return nullptr;
    Tesk::cSprite* popup = addPopup(layer);
    // The buttons are placed from the popup's right edge, so they follow the width of its image.
    const Tesk::sGuiVec2 size = popup->getContentSize();

    auto* title = new Tesk::cMultiLabel("REPORT #FFC444CONTENT", "fonts/font_small.fnt", 750.0f);
    title->setAnchorPoint({0.5f, 1.0f});
    title->setPosition(450.0f, 288.0f);
    popup->addChild(title, 2);

    struct sReason
    {
        const char* text;
        float width;
    };
    // The order is fixed: entry i labels the box tagged boxes[i], which reportReasons reports as
    // bit 1 << i.
    static const sReason kReasons[4] = {{"#FFC444BROKEN#BASE LINK", 500.0f},
                                        {"#FFC444MATURE#BASE CONTENT", 500.0f},
                                        {"#FFC444VIOLATE#BASE PROPERTY RIGHTS", 700.0f},
                                        {"#FFC444OTHER#BASE REASON", 700.0f}};
    for (int i = 0; i < 4; ++i)
    {
        auto* box = new Tesk::cCheckbox("images/checkbox.png", kBoxOff, kBoxOn);
        box->setAnchorPoint({0.0f, 1.0f});
        // Rows are 50 apart with the top left corner as anchor: the boxes' tops lie at 240, 190,
        // 140 and 90, leaving 2 between boxes 48 high.
        box->setPosition(20.0f, 240.0f - 50.0f * float(i));
        popup->addChildWithTag(box, 2, tags.boxes[i]);
        auto* label = new Tesk::cMultiLabel(kReasons[i].text, "fonts/font_small.fnt", kReasons[i].width);
        label->setAnchorPoint({0.0f, 1.0f});
        label->setPosition(70.0f, 230.0f - 50.0f * float(i));
        popup->addChild(label, 2);
    }

    auto* close = new cButtonNormal("images/share/button_x.png", "");
    close->setAnchorPoint({1.0f, 1.0f});
    close->setPosition(size.x - 8.0f, 304.0f);
    // Lets the Back key leave the dialog through the same listener as the button.
    close->setKeyCode(Tesk::eGuiKey::Back);
    close->getClickEvent().addListener(onButton, owner);
    popup->addChildWithTag(close, 2, tags.close);

    auto* send = new Tesk::cButton("images/button.png", "SEND", "fonts/font_small.fnt");
    send->setAnchorPoint({1.0f, 0.0f});
    send->setPosition(size.x - 18.0f, 20.0f);
    send->getClickEvent().addListener(onButton, owner);
    popup->addChildWithTag(send, 2, tags.send);
    return layer;
}

int32_t reportReasons(const sReportTags& tags)
{
    Tesk::cWidget* layer = findRootLayer(tags.layer);
    int32_t reasons = 0;
    // Needs the deep search of getChildAs, because the boxes are children of the popup and not of
    // the layer. Without a layer each look-up is null and the result stays 0. Boxes 0 and 2
    // checked give 1 | 4 = 5.
    for (int i = 0; i < 4; ++i)
        if (auto* box = getChildAs<Tesk::cCheckbox>(layer, tags.boxes[i]); box && box->isChecked())
            reasons |= 1 << i;
    return reasons;
}

std::string cutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte left out, and it exists because the text is longer than
    // maxBytes. Cutting the three bytes 61 C3 A9 at 2 finds A9, steps back to C3 and keeps only
    // 61, so the result may be shorter than the limit.
    size_t end = maxBytes;
    // Back to the first byte of the character the cut falls in (continuation bytes are 10xxxxxx).
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string firstCodePoints(const std::string& text, size_t maxChars)
{
    // Expects valid UTF-8, such as cleanUtf8 returns: the unchecked step goes by the lead byte
    // alone. Code points are counted, so a letter followed by a combining accent takes two of
    // maxChars.
    auto it = text.begin();
    for (size_t n = 0; n < maxChars && it != text.end(); ++n)
        utf8::unchecked::next(it);
    return std::string(text.begin(), it);
}

std::string cleanUtf8(const std::string& text)
{
    std::string valid;
    // Comes before the filter, so that afterwards each byte from 0x80 up belongs to a whole
    // character and the loop drops single-byte controls only.
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid), uint32_t('?'));
    std::string clean;
    clean.reserve(valid.size());
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and fail
    // the comparison, which would strip all non-ASCII letters.
    for (char c : valid)
        if (uint8_t(c) >= 0x20 && c != 0x7F)
            clean += c;
    return clean;
}

int32_t importSharedCar(const uint8_t* bytes, int32_t length, const char* sourceId, int32_t& index)
{
    // Set first, so that each failing return leaves -1 in it.
    index = -1;
    cUserData* progress = cSingleton<cUserData>::mSingleton;
    if (!progress)
        return eCarImport::NoPlayer;
    // Also catches the (nullptr, 0, "") that a failed download delivers.
    if (!bytes || length <= 0)
        return eCarImport::BadFile;
    // The whole file is checked before anything of the player's changes.
    const sCarData data = readCarDataFile(bytes, uint32_t(length), carDataSalts());
    if (!data.isAccepted())
        return eCarImport::BadFile;
    if (!progress->canAddCustomCar())
        return eCarImport::NoRoom;
    // Worked out from the number of custom cars before the new one is added, so it must stay ahead
    // of addCar.
    const uint32_t price = uint32_t(cGameData::getCarSlotPrice(progress->getCustomCarCount()));
    // Paid once, before the car exists: a car is never added for coins the player does not have.
    if (!progress->spendCurrency(eCurrency::Coins, price))
        return eCarImport::TooFewCoins;
    // From here on there is no failing return, so the coins just spent do lead to a car. The index
    // is needed by each call below.
    index = progress->addCar(data.chassis, eCarKind::Imported);
    Tesk::cConfigChunkReader reader(bytes, data.coveredLength);
    progress->readCarBody(reader, index);
    progress->setCarName(index, cleanUtf8(data.name).c_str());
    progress->setCarAuthor(index, cleanUtf8(data.author).c_str());
    progress->setCarSourceId(index, sourceId ? sourceId : "");
    progress->setCurrentCar(index);
    Tesk::logMessage(Tesk::kLogInfo, "Import: car %d on vehicle %d for %u coins", int(index), int(data.chassis),
                     unsigned(price));
    return eCarImport::Imported;
}

// Meant for failures only: any code except TooFewCoins, even Imported, ends in the general error
// box.
void showImportFailure(int32_t result)
{
    if (result == eCarImport::TooFewCoins)
    {
        // Has a close button in place of an added one, unlike the box of showOkBox.
        auto* box =
            new cMessageBox("BUY SLOT", "YOU DO NOT HAVE THE REQUIRED COINS! EARN MORE BY PLAYING!", 0, true, 50.0f);
        box->show();
        return;
    }
    showOkBox("ERROR", "FAILED TO DOWNLOAD! PLEASE TRY ANOTHER LINK!");
}
