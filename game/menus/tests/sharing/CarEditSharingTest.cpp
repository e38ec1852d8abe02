#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/cCarEditWindow.h"
#include "game/menus/cTextInput.h"
#include "game/menus/tests/sharing/SharingFixture.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelVolume.h"

#include <gtest/gtest.h>

using W = cCarEditWindow;
using sharing_test::SharingFixture;

namespace
{

// The farm answering thumbnail requests at once with a red 100 x 80 picture (or never).
struct ThumbnailHub : FakeGarageHub
{
    bool answers = true;
    void requestCarThumbnail(int32_t w, int32_t h, const tThumbnailDelegate& delegate) override
    {
        call("requestCarThumbnail");
        std::vector<uint8_t> red(size_t(w) * size_t(h) * 4, 0);
        for (size_t i = 0; i < red.size(); i += 4)
            red[i] = red[i + 3] = 255;
        if (answers)
            delegate(w, h, red.data());
    }
};

struct PublishFixture : SharingFixture
{
    ThumbnailHub thumbnails;
    std::unique_ptr<cVoxelVolume> body = std::make_unique<cVoxelVolume>(0, 0, 0, 4, 4, 4);
    Tesk::cWeakPtr<W> window;
    int32_t car = -1;

    PublishFixture()
    {
        uint32_t table[kColorTableWords];
        initColorTable(table);
        body->setColorTable(table);
        dock.world = &thumbnails;
        dock.body = body.get();
        config.setInt("ShowEditHelpMain", 0);
        config.setInt("ShowEditHelpTools", 0);
        menus_test::makeArtImages(driver, {"images/paint_bg.png", "images/button_undo.png", "images/button_info.png",
                                           "images/color_slot.png"});
    }
    ~PublishFixture()
    {
        if (window)
            window->removeFromParent();
    }
    void open(int32_t kind, const char* name)
    {
        car = progress.addCar(0, kind);
        progress.setCarName(car, name);
        progress.setCurrentCar(car);
        auto* w = new W(&dock);
        driver.root()->addChild(w, 7);
        window = w;
        w->show();
        driver.advance(0.1f);
    }
    void tap(int tag)
    {
        Tesk::cWidget* widget = driver.find(tag);
        ASSERT_NE(widget, nullptr) << tag;
        driver.tapWidget(widget);
        driver.advance(0.05f);
    }
    std::vector<int> answers() const
    {
        std::vector<int> tags;
        for (Tesk::cButton* button : messageBox()->getButtons())
            tags.push_back(button->getTag());
        return tags;
    }
    std::string title() const { return messageBox() ? messageBox()->getTitleLabel()->getLocalizedText() : ""; }
    void typeName(const std::string& text)
    {
        tap(44);
        ASSERT_NE(driver.find<cTextInput>(), nullptr);
        driver.typeText(text);
        driver.typeText("\n");
        driver.advance(0.05f);
    }
    // UPLOAD, then frames until a box answers.
    void upload()
    {
        tap(37);
        ASSERT_TRUE(pumpUntil([&] { return messageBox() != nullptr; }));
        EXPECT_EQ(driver.find(800), nullptr) << "the wait layer goes with every answer";
    }
};

} // namespace

// A custom car: sign in from the share dialog, accept the terms once, name the car (3 letters are
// refused), publish: the file is on the host and the record in the database. Publishing again asks
// before overwriting (NO keeps the dialog) and only updates the known car's preview.
TEST(CarEditSharingTest, PublishFromSignInThroughTheTermsToTheRecord)
{
    PublishFixture f;
    f.open(eCarKind::Custom, "MYCAR");
    f.window->openShareDialog();
    EXPECT_EQ(f.title(), "SHARE");
    EXPECT_EQ(f.messageBox()->getKind(), 0);
    EXPECT_EQ(f.config.getIntOr("cshare_tutorial", 0), 3);
    EXPECT_EQ(f.answers(), (std::vector<int>{35, 38})) << "the sign-in picture while signed out";
    f.answer(38);
    ASSERT_TRUE(f.host.browse(f.opener.url));
    ASSERT_TRUE(f.pumpUntil([&] { return f.messageBox() != nullptr; }));
    EXPECT_EQ(f.answers(), (std::vector<int>{35, 36})) << "UPLOAD once signed in";

    f.answer(36);
    ASSERT_NE(f.driver.find(50), nullptr) << "the terms first";
    EXPECT_FALSE(f.driver.find(53)->getVisible());
    f.tap(54);
    EXPECT_TRUE(f.driver.find(53)->getVisible()) << "OK only while ticked";
    f.tap(54);
    EXPECT_FALSE(f.driver.find(53)->getVisible());
    f.tap(54);
    f.tap(53);
    EXPECT_EQ(f.driver.find(50), nullptr);
    EXPECT_EQ(f.config.getIntOr("dropboxTosAccepted", 0), 1);
    ASSERT_NE(f.driver.find(43), nullptr);
    EXPECT_TRUE(dynamic_cast<Tesk::cCheckbox*>(f.driver.find(46))->isChecked());
    auto* thumbnail = dynamic_cast<Tesk::cSprite*>(f.driver.find(47));
    ASSERT_NE(thumbnail->getImage(), nullptr);
    EXPECT_EQ(thumbnail->getImage()->getName(), "prevCarThm.png");

    f.typeName("abc");
    EXPECT_EQ(dynamic_cast<Tesk::cButton*>(f.driver.find(44))->getLocalizedText(), "NAME IS SHORT(MIN. LENGTH: 4)!");
    EXPECT_EQ(f.window->getUploadName(), "MYCAR");
    f.typeName("RACER");
    EXPECT_EQ(f.window->getUploadName(), "RACER");
    f.upload();
    EXPECT_EQ(f.title(), "PUBLISH");
    EXPECT_STREQ(f.messageBox()->getText(), "YOUR CONTENT HAS BEEN PUBLISHED NOW!");
    f.answer(0);
    EXPECT_STREQ(f.progress.getCarName(f.car), "RACER");
    EXPECT_TRUE(f.host.hasFile("/pexaro_RACER"));
    EXPECT_EQ(f.direct.count("Cars"), 1);
    EXPECT_EQ(f.direct.firstInt("Cars", "category"), 0);

    // Again: the terms are not asked; the file exists, so the player is asked; NO reopens the dialog
    // with the box as it was; YES publishes over it, and the known link only updates the preview.
    f.window->openShareDialog();
    f.answer(36);
    ASSERT_NE(f.driver.find(43), nullptr);
    f.upload();
    EXPECT_STREQ(f.messageBox()->getText(), "This file already exists! Do you want to overwrite it?");
    f.answer(41);
    ASSERT_NE(f.driver.find(43), nullptr);
    EXPECT_TRUE(dynamic_cast<Tesk::cCheckbox*>(f.driver.find(46))->isChecked());
    f.upload();
    f.answer(40);
    ASSERT_TRUE(f.pumpUntil([&] { return f.messageBox() != nullptr; }));
    EXPECT_STREQ(f.messageBox()->getText(), "YOUR CONTENT HAS BEEN PUBLISHED NOW!");
    EXPECT_EQ(f.direct.count("Cars"), 1) << "the known car's preview, no second record";
}

// Every failure ends in its box with the wait layer gone: a file check that fails (not taken for
// "missing"), an upload refused at once (heard although it answers before the call returns), an
// upload without thumbnail, a request that timed out. Upload only answers with its own texts.
TEST(CarEditSharingTest, EveryFailureShowsItsBoxAndNothingIsOverwrittenUnasked)
{
    PublishFixture f;
    f.config.setInt("dropboxTosAccepted", 1);
    f.signIn();
    f.open(eCarKind::Custom, "FAULTY");
    const char* const publishFailed =
        "FAILED TO PUBLISH YOUR CONTENT, PLEASE TRY AGAIN LATER OR CHECK YOUR INTERNET CONNECTION!";

    // Signed out, the upload answers 103 before the call returns: still heard.
    f.dropbox->unlink();
    f.window->startUpload("FAULTY");
    f.driver.advance(0.05f);
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_STREQ(f.messageBox()->getText(), "FAILED TO UPLOAD YOUR CONTENT, PLEASE TRY AGAIN LATER!")
        << "the road of a plain upload";
    EXPECT_EQ(f.driver.find(800), nullptr);
    f.answer(0);

    // No thumbnail yet: the upload cannot start.
    f.signIn();
    f.thumbnails.answers = false;
    f.window->removeFromParent();
    f.driver.advance(0.05f);
    f.open(eCarKind::Custom, "NOPICTURE");
    f.window->openUploadDialog(true);
    f.upload();
    EXPECT_STREQ(f.messageBox()->getText(), publishFailed);
    f.answer(0);
    EXPECT_FALSE(f.host.hasFile("/pexaro_NOPICTURE"));

    // A request that timed out (failed -1, code 0) is no success.
    sDbResult timedOut;
    timedOut.failed = -1;
    timedOut.code = 0;
    f.window->onPreviewUpdated(timedOut);
    f.driver.advance(0.05f);
    EXPECT_STREQ(f.messageBox()->getText(), publishFailed);
    f.answer(0);
    f.window->onCarPublished(timedOut);
    f.driver.advance(0.05f);
    EXPECT_STREQ(f.messageBox()->getText(), publishFailed);
    f.answer(0);

    // Upload only.
    f.thumbnails.answers = true;
    f.window->openUploadDialog(false);
    f.upload();
    EXPECT_EQ(f.title(), "UPLOAD");
    EXPECT_STREQ(f.messageBox()->getText(), "YOUR CONTENT HAS BEEN UPLOADED TO DROPBOX!");
    f.answer(0);
    EXPECT_TRUE(f.host.hasFile("/pexaro_NOPICTURE"));
    EXPECT_EQ(f.direct.count("Cars"), 0);

    // The check fails: no upload.
    f.host.putFile("/pexaro_NOPICTURE", "THE PLAYER'S OLD FILE");
    f.host.failRoute("files/get_metadata");
    f.window->openUploadDialog(true);
    f.upload();
    EXPECT_STREQ(f.messageBox()->getText(), publishFailed);
    f.answer(0);
    std::string stored;
    ASSERT_TRUE(f.host.hasFile("/pexaro_NOPICTURE", &stored));
    EXPECT_EQ(stored, "THE PLAYER'S OLD FILE") << "not overwritten unasked";
}

// A stock car shares only a screenshot; publishing another player's car rewards its source car.
TEST(CarEditSharingTest, StockCarsShareScreenshotsAndForeignCarsRewardTheirSource)
{
    PublishFixture f;
    f.open(eCarKind::Stock, "");
    f.window->openShareDialog();
    EXPECT_STREQ(f.messageBox()->getText(), "Share your car as a screenshot!");
    EXPECT_EQ(f.messageBox()->getKind(), 1);
    EXPECT_EQ(f.answers(), (std::vector<int>{35}));
    f.answer(cMessageBox::kCloseTag);

    f.config.setInt("dropboxTosAccepted", 1);
    f.signIn();
    const std::string source = f.publish("Cars", "ORIGINAL", "Ann", 0, 0, 0, 10.0, 1700000000000);
    f.window->removeFromParent();
    f.driver.advance(0.05f);
    f.open(eCarKind::Imported, "BORROWED");
    f.progress.setCarAuthor(f.car, "Ann");
    f.progress.setCarSourceId(f.car, source.c_str());
    f.window->openUploadDialog(true);
    f.upload();
    EXPECT_STREQ(f.messageBox()->getText(), "YOUR CONTENT HAS BEEN PUBLISHED NOW!");
    f.answer(0);
    double elo = 0;
    ASSERT_TRUE(f.pumpUntil([&] {
        f.direct.stored(source, &elo);
        return elo == 60.0;
    })) << elo;
}
