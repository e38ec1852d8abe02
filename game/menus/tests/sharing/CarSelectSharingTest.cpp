/*
 * Plays the garage window's sharing features as a player would: importing a car from the car list
 * or a typed link, and rating or reporting a downloaded one. Three of the tests build a
 * SelectSharingFixture, set up cars or coins, call open() and then tap widgets by tag or call the
 * window directly. Online answers are delivered while pumpUntil() runs, so checks before it see
 * the waiting state and checks after it the result. The caption test needs no window.
 */
#include "engine/core/cSettings.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "game/menus/cCarSelectWindow.h"
#include "game/menus/cTextInput.h"
#include "game/menus/tests/sharing/SharingFixture.h"

#include <gtest/gtest.h>

using W = cCarSelectWindow;
using sharing_test::SharingFixture;

namespace
{

struct SelectSharingFixture : SharingFixture
{
    Tesk::cSettings settings;
    W* window = nullptr;

    SelectSharingFixture()
    {
        settings.parse("dropbox_web_prefix = https://www.dropbox.com/\n");
        menus_test::makeArtImages(driver, {"images/button_arrow.png", "images/lock.png", "images/car_unlock.png",
                                           "images/stats_bg.png", "images/power_bg.png", "images/custom_label.png",
                                           "images/paint_top_bg.png"});
    }
    void open()
    {
        // Nothing here deletes the window; it is left to the widget tree. A test that calls open()
        // twice must first take the old window out of the tree, or lookups by tag could find its
        // widgets.
        window = new W(&dock, true, false);
        driver.root()->addChild(window, 5);
        window->show();
        driver.advance(0.1f);
    }
    void tap(Tesk::cWidget* widget)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on with its next
        // line.
        ASSERT_NE(widget, nullptr);
        driver.tapWidget(widget);
        driver.advance(0.05f);
    }
    // The answers of the box on screen, by tag.
    std::vector<int> answers() const
    {
        // The tags stay in the box's button order, so comparing the result checks the order too. A
        // box must be on screen.
        std::vector<int> tags;
        for (Tesk::cButton* button : messageBox()->getButtons())
            tags.push_back(button->getTag());
        return tags;
    }
    void typeLink(const std::string& text)
    {
        tap(driver.find(39));
        ASSERT_NE(driver.find<cTextInput>(), nullptr);
        // The entry may start with the link typed before, so it is emptied first. Without this the
        // second link in a test would be appended to the first.
        while (!driver.find<cTextInput>()->getText().empty())
            driver.deleteBackward();
        driver.typeText(text);
        driver.typeText("\n");
        driver.advance(0.05f);
    }
    // The cast is not checked, so the link dialog with its button 39 must be open.
    std::string linkCaption() const { return dynamic_cast<Tesk::cButton*>(driver.find(39))->getLocalizedText(); }
};

} // namespace

// IMPORT is offered with the slot price in coins; its answers lead to the browser, the link
// dialog or the sign-in, and a refused sign-in brings the question back.
TEST(CarSelectSharingTest, TheImportSourceNeedsTheSlotPriceAndLeadsOn)
{
    SelectSharingFixture f;
    f.open();
    // One coin short of the first slot's price of 500: the slot offer appears instead of the
    // source question.
    f.setCoins(499);
    f.window->startImport();
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "BUY SLOT");
    f.answer(0);

    f.setCoins(500);
    f.window->startImport();
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_STREQ(f.messageBox()->getText(), "SELECT SOURCE TO IMPORT CAR FROM!");
    // Answer 1 opens the car list, 2 the link dialog and 3 the sign-in. After signing in, 0 takes
    // the place of 3.
    EXPECT_EQ(f.answers(), (std::vector<int>{3, 1, 2})) << "LOGIN while signed out";
    f.answer(1);
    EXPECT_EQ(f.manager->mBrowseMode, 1);
    EXPECT_EQ(f.dock.opened.back(), "carlist");

    // LOGIN refused in the browser: the question again, still with LOGIN.
    f.window->startImport();
    // Choosing LOGIN stores the sign-in address in opener.url, so the answer has to come before
    // the browse() that reads it.
    f.answer(3);
    ASSERT_TRUE(f.host.browse(f.opener.url, true));
    ASSERT_TRUE(f.pumpUntil([&] { return f.messageBox() != nullptr; }));
    EXPECT_EQ(f.answers(), (std::vector<int>{3, 1, 2}));
    // LOGIN accepted: the player's own files.
    f.answer(3);
    ASSERT_TRUE(f.host.browse(f.opener.url));
    // The earlier browse already left one "carlist" in the list. Only the count of two shows that
    // the sign-in opened another.
    ASSERT_TRUE(f.pumpUntil([&] { return f.dock.opened.size() == 2; }));
    EXPECT_EQ(f.dock.opened.back(), "carlist");
    EXPECT_EQ(f.manager->mBrowseMode, 0);
    f.window->startImport();
    EXPECT_EQ(f.answers(), (std::vector<int>{0, 1, 2})) << "PRIVATE once signed in";
}

// The link box's caption, cut on whole characters.
TEST(CarSelectSharingTest, TheLinkCaptionShowsTheEndOfALongLink)
{
    const std::string prefix = "https://www.dropbox.com/";
    // Nine characters fit, so the link is shown whole, without dots. It is accepted although it
    // does not start with the prefix.
    EXPECT_EQ(W::linkCaption("db.tt/abc", prefix), "db.tt/abc");
    // The tail is the last 25 bytes of the whole link, not of the part after the prefix. The link
    // has 48 bytes, so the tail starts at offset 23, the slash that ends the prefix.
    EXPECT_EQ(W::linkCaption("https://www.dropbox.com/s/abcdef/pexaro_car?dl=0", prefix),
              ".../s/abcdef/pexaro_car?dl=0");
    // Thirteen 2-byte letters: the last 25 bytes begin inside the first, which is left out.
    std::string letters;
    for (int i = 0; i < 13; ++i)
        letters += "\xC3\x84";
    // The 26 bytes of letters leave a 25-byte tail starting at the second byte of the first
    // letter. Dropping that half leaves 12 letters, 24 bytes.
    EXPECT_EQ(W::linkCaption("https://www.dropbox.com/s/id/" + letters, prefix), "..." + letters.substr(2));
    EXPECT_EQ(W::linkCaption("https://example.org/some/long/path/to/a/file", prefix), "");
}

// A typed link is downloaded and checked before the car is added and paid for; a short link, a
// tampered file and a refused download change nothing.
TEST(CarSelectSharingTest, ALinkImportChecksTheFileAndPaysOnce)
{
    SelectSharingFixture f;
    f.publish("Cars", "LINKED", "Ann", 0, 0, 0, 0.0, 1700000000000);
    f.publish("Cars", "BROKEN", "Ann", 0, 0, 0, 0.0, 1700000000000);
    std::string bytes;
    ASSERT_TRUE(f.host.hasFile("/pexaro_BROKEN", &bytes));
    // Flipping one bit always changes the byte and keeps the length, so the file still downloads
    // in full and fails only when it is checked.
    bytes.back() ^= 1; // the checksum's last digit
    f.host.putFile("/pexaro_BROKEN", bytes);
    f.open();
    // Enough for one slot and not for two: 600 - 500 leaves the 100 expected at the end.
    f.setCoins(600);
    f.window->startImport();
    f.answer(2);
    ASSERT_NE(f.driver.find(36), nullptr) << "the link dialog";

    f.typeLink("db.tt/x");
    EXPECT_EQ(f.linkCaption(), "db.tt/x");
    // The short link passes as a caption but is turned down here. The dialog stays open behind the
    // message, and the loop below types into it again.
    f.tap(f.driver.find(37));
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_STREQ(f.messageBox()->getText(), "INVALID LINK! PLEASE TRY ANOTHER LINK!");
    f.answer(0);

    // BROKEN has to come first: a good import closes the link dialog, and the failed one must
    // leave all 600 coins for LINKED.
    for (const char* name : {"BROKEN", "LINKED"})
    {
        SCOPED_TRACE(name);
        const std::string link = f.host.webLink(std::string("/pexaro_") + name);
        f.typeLink(link);
        EXPECT_EQ(f.linkCaption(), "..." + link.substr(link.size() - 25));
        // The count before the import is also the index the new car will get.
        const int32_t cars = f.progress.getCarCount();
        f.tap(f.driver.find(37));
        // tap() runs GUI frames but does not update the event queue, so the download's answer
        // cannot have removed the layer yet.
        EXPECT_NE(f.driver.find(51), nullptr) << "the wait layer";
        // Either outcome ends the wait: a failure shows a box, a success opens a menu.
        ASSERT_TRUE(f.pumpUntil([&] { return f.messageBox() || !f.dock.opened.empty(); }));
        EXPECT_EQ(f.driver.find(51), nullptr);
        if (std::string(name) == "BROKEN")
        {
            EXPECT_STREQ(f.messageBox()->getText(), "FAILED TO DOWNLOAD! PLEASE TRY ANOTHER LINK!");
            EXPECT_EQ(f.progress.getCarCount(), cars);
            EXPECT_EQ(f.coins(), 600);
            f.answer(0);
            continue;
        }
        ASSERT_EQ(f.progress.getCarCount(), cars + 1);
        EXPECT_STREQ(f.progress.getCarName(cars), "LINKED");
        EXPECT_EQ(std::string(f.progress.getCarLink(cars)), link) << "the link as typed";
        EXPECT_STREQ(f.progress.getCarSourceId(cars), "") << "a typed link names no record";
        EXPECT_EQ(f.coins(), 100);
        EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"carselect"}));
        EXPECT_EQ(f.dock.arguments.back(), std::make_pair(1, false));
        EXPECT_EQ(f.driver.find(36), nullptr) << "the link dialog closed";
        EXPECT_EQ(f.hub.calls.back(), "showCar 0 " + std::to_string(cars) + " select");
    }
}

// A downloaded car with its community id is rated once, by that id, and can be reported from the
// rate dialog; stars are still while the rating runs. A car without an id is never rated.
TEST(CarSelectSharingTest, RateOnceByIdAndReport)
{
    SelectSharingFixture f;
    const std::string id = f.publish("Cars", "RATED", "Ann", 0, 0, 0, 0.0, 1700000000000);
    // This car has a link but no source id, and the link alone must not be enough to rate it.
    const int32_t linked = f.progress.addCar(0, eCarKind::Imported);
    f.progress.setCarLink(linked, "https://www.dropbox.com/s/x/pexaro_RATED?dl=0");
    f.progress.setCurrentCar(linked);
    f.open();
    // The button may be absent or just hidden; both count as not offered.
    EXPECT_TRUE(f.window->findChildByTag(W::kRateTag) == nullptr ||
                !f.window->findChildByTag(W::kRateTag)->getVisible());
    f.window->openRateDialog();
    EXPECT_EQ(f.driver.find(28), nullptr) << "no id, no rating";
    // The second open() below puts up a new window, so this one has to go first.
    f.window->removeFromParent();
    f.driver.advance(0.05f);

    const int32_t car = f.progress.addCar(0, eCarKind::Imported);
    f.progress.setCarSourceId(car, id.c_str());
    f.progress.setCarName(car, "RATED");
    f.progress.setCurrentCar(car);
    f.open();
    // This pointer is used again after the rating, so the window must stay in the tree until then.
    Tesk::cWidget* rate = f.window->findChildByTag(W::kRateTag);
    ASSERT_NE(rate, nullptr);
    EXPECT_TRUE(rate->getVisible());
    f.tap(rate);
    ASSERT_NE(f.driver.find(28), nullptr);

    // The report over the rate dialog: one reason, one report.
    f.tap(f.driver.find(40));
    ASSERT_NE(f.driver.find(41), nullptr);
    // Button 45 picks the reason, stored as 2, and button 44 sends the report and closes its
    // dialog.
    f.tap(f.driver.find(45));
    f.tap(f.driver.find(44));
    EXPECT_EQ(f.driver.find(41), nullptr);
    EXPECT_NE(f.driver.find(28), nullptr) << "the rate dialog stays";
    ASSERT_TRUE(f.pumpUntil([&] { return f.direct.count("Reports") == 1; }));
    EXPECT_EQ(f.direct.firstInt("Reports", "reason"), 2);

    f.tap(f.driver.find(34));
    EXPECT_NE(f.driver.find(28), nullptr) << "RATE without a star does nothing";
    // Button 32 chooses four stars: it turns full, while 33, the next star, keeps the empty slot
    // picture.
    f.tap(f.driver.find(32));
    EXPECT_EQ(f.window->getChosenRating(), 4);
    EXPECT_EQ(dynamic_cast<Tesk::cButton*>(f.driver.find(32))->getImageFilename(), "images/level_star.png");
    EXPECT_EQ(dynamic_cast<Tesk::cButton*>(f.driver.find(33))->getImageFilename(), "images/level_star_slot.png");
    f.tap(f.driver.find(34));
    EXPECT_EQ(f.driver.find(28), nullptr);
    // The choice is -1 from sending the rating until its answer arrives, then 0 again.
    EXPECT_EQ(f.window->getChosenRating(), -1);
    // The dialog has closed and there is no star left to tap, so the handler is called directly.
    f.window->onSharingButton(30);
    EXPECT_EQ(f.window->getChosenRating(), -1) << "stars are still while the rating runs";
    ASSERT_TRUE(f.pumpUntil([&] { return f.window->getChosenRating() == 0; }));
    EXPECT_TRUE(f.progress.isCarRated(car));
    EXPECT_FALSE(rate->getVisible());
    double elo = 0;
    // The record was published with no ratings, so a single four-star vote gives an average of 4 /
    // 1 = 4.0.
    EXPECT_FLOAT_EQ(f.direct.stored(id, &elo).rating, 4.0f);
    EXPECT_EQ(elo, 6.0);
    f.window->openRateDialog();
    EXPECT_EQ(f.driver.find(28), nullptr) << "rated once";
}
