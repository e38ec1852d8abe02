#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cSysLabel.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cCarListWindow.h"
#include "game/menus/cTextInput.h"
#include "game/menus/tests/sharing/SharingFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using W = cCarListWindow;
using sharing_test::SharingFixture;

namespace
{

struct CarListFixture : SharingFixture
{
    W* window = nullptr;

    // Opened as the registry opens it, on a chosen tab (no random pick).
    void open(int32_t mode, int32_t tab)
    {
        manager->mBrowseMode = mode;
        W::resetBrowseState();
        W::browseState().tab = tab;
        window = new W(&dock);
        driver.root()->addChild(window, 5);
        window->show();
    }
    bool waitForList()
    {
        return pumpUntil([&] { return !window->isLoadingShown() && row(0); });
    }
    Tesk::cWidget* row(int i) const
    {
        return window->getScrollArea() ? window->getScrollArea()->getChildByTag(W::kFirstRowTag + i) : nullptr;
    }
    int rowCount() const
    {
        int n = 0;
        while (row(n) && !row(n)->getChildByTag(W::kMoreTag))
            ++n;
        return n;
    }
    // The texts of a row's labels, in child order.
    std::vector<std::string> texts(int i) const
    {
        std::vector<std::string> out;
        for (size_t c = 0; c < row(i)->getChildCount(); ++c)
        {
            Tesk::cWidget* w = row(i)->getChild(c);
            if (auto* m = dynamic_cast<Tesk::cMultiLabel*>(w))
                out.push_back(m->getLocalizedText());
            else if (auto* s = dynamic_cast<Tesk::cSysLabel*>(w))
                out.push_back(s->getText());
            else if (auto* l = dynamic_cast<Tesk::cLabel*>(w))
                out.push_back(l->getLocalizedText());
        }
        return out;
    }
    Tesk::cButton* preview(int i) const
    {
        for (size_t c = 0; c < row(i)->getChildCount(); ++c)
            if (auto* b = dynamic_cast<Tesk::cButton*>(row(i)->getChild(c));
                b && b->getImageFilename().find("prev") != std::string::npos)
                return b;
        return nullptr;
    }
    void tap(Tesk::cWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        driver.tapWidget(widget);
        driver.advance(0.05f);
    }
    void tapRow(int i) { tap(row(i)->getChildByTag(W::kRowTapTag)); }
    Tesk::cWidget* bar() const { return window->getChildByTag(W::kTopBarTag); }
};

} // namespace

// Pages of 20 with MORE CARS; rows with name (cut on a character), author, downloads, date, the
// decoded preview and the stars of the rating.
TEST(CarListWindowTest, CommunityPagesShowTheirRowsStarsAndMoreCars)
{
    CarListFixture f;
    f.publish("Top200", "ÄÄÄÄÄÄÄÄ", "Cleo", 0, 7, 12, 100.0, 1700000000000);
    f.publish("Top200", "ABCDEFGHIJKLMN", "Ann", 2, 0, 0, 99.0, 1700000000000);
    f.publish("Top200", "ABCDEFGHIJKLMNO", "ÁÉÍÓÚÁÉÍÓÚÁÉÍÓÚ", 0, 10, 3, 98.0, 1700000000000);
    for (int i = 3; i < 21; ++i)
        f.publish("Top200", "CAR " + std::to_string(i), "Bob", 0, 2, 0, 100.0 - i, 1700000000000);
    f.open(1, 0);
    ASSERT_TRUE(f.waitForList());
    EXPECT_EQ(f.rowCount(), 20);
    ASSERT_NE(f.row(20), nullptr);
    EXPECT_NE(f.row(20)->getChildByTag(W::kMoreTag), nullptr) << "a full page offers more";

    // The database keeps its strings valid; an author from elsewhere that is not UTF-8 is shown as
    // "Exception": the cached page is shown again with one.
    (*f.window->currentList())[0].author = "\xff\xfe";
    f.tap(f.bar()->getChildByTag(W::kTabButtonTags[0]));
    ASSERT_TRUE(f.waitForList());

    // A 16-byte name is cut to 14 bytes without splitting its 2-byte letters; an author that is
    // not UTF-8 reads "Exception"; the downloads and the date.
    const std::vector<std::string> first = f.texts(0);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], "#FFC444ÄÄÄÄÄÄÄ");
    EXPECT_EQ(first[1], "BY Exception");
    EXPECT_EQ(first[2], "DL: #FFC44412");
    EXPECT_EQ(first[3], formatDate(1700000000));
    EXPECT_EQ(f.texts(1)[0], "#FFC444ABCDEFGHIJKLMN") << "14 bytes are shown whole";
    EXPECT_EQ(f.texts(2)[0], "#FFC444ABCDEFGHIJKLMN") << "15 are cut to 14";
    EXPECT_EQ(f.texts(2)[1], "BY ÁÉÍÓÚÁÉÍÓÚÁÉÍÓ") << "14 characters of the author";

    // Rating 3.5: three whole stars and a half one at x 48; rating 5 five whole ones.
    auto stars = [&](int i) {
        std::vector<std::string> out;
        for (size_t c = 0; c < f.preview(i)->getChildCount(); ++c)
            if (auto* s = dynamic_cast<Tesk::cSprite*>(f.preview(i)->getChild(c)))
                out.push_back(s->getImageFilename().substr(13) + "@" + std::to_string(int(s->getPosition().x)));
        return out;
    };
    EXPECT_EQ(stars(0), (std::vector<std::string>{"rate_star_full.png@0", "rate_star_full.png@16",
                                                  "rate_star_full.png@32", "rate_star_half.png@48"}));
    EXPECT_EQ(stars(2).size(), 5u);
    // The vehicle of row 1 is not the player's: its preview carries the warning. The previews are
    // the decoded thumbnails of the records.
    EXPECT_EQ(stars(1), (std::vector<std::string>{"preview_warning.png@0"}));
    auto* image = dynamic_cast<Tesk::cImage*>(f.driver.gui().findResource("prev_1_0.png"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 100);
    EXPECT_EQ(image->getHeight(), 80);
    EXPECT_EQ(f.preview(0)->getImage(), image);
    EXPECT_FLOAT_EQ(f.window->scrollerY(), f.window->getScreenTopRight().y) << "the top rows: thumb on top";

    // MORE CARS (scrolled to the end) asks for offset 20: one more row and no more offer.
    f.window->getScrollArea()->setScrollOffset({0.0f, 0.0f});
    f.tap(f.row(20)->getChildByTag(W::kMoreTag));
    EXPECT_TRUE(f.window->isLoadingShown());
    ASSERT_TRUE(f.pumpUntil([&] { return !f.window->isLoadingShown(); }));
    EXPECT_EQ(W::browseState().page[0], 1);
    ASSERT_EQ(f.rowCount(), 21);
    EXPECT_EQ(f.row(21), nullptr);
    EXPECT_EQ(f.row(20)->getChildByTag(W::kMoreTag), nullptr);
    EXPECT_EQ(f.texts(20)[0], "#FFC444CAR 20");
    // The newest page's first row is in view.
    const float offset = f.window->getScrollArea()->getScrollOffset().y;
    const float view = f.window->getScrollArea()->getContentSize().y;
    // A row spans 32 below its origin to 96 above it.
    EXPECT_LE(offset, f.row(20)->getPosition().y - 32.0f);
    EXPECT_GE(offset + view, f.row(20)->getPosition().y + 96.0f);
}

// Rows that exactly fill the view leave nothing to scroll: the thumb stays on top of its track
// (the scroll share must not divide by the empty range).
TEST(CarListWindowTest, RowsThatExactlyFillTheViewKeepTheScrollerOnTop)
{
    CarListFixture f;
    for (int i = 0; i < 4; ++i)
        f.publish("Top_New200", "CAR " + std::to_string(i), "Bob", 0, 0, 0, 10.0 - i, 1700000000000);
    f.open(1, 2);
    ASSERT_TRUE(f.waitForList());
    ASSERT_EQ(f.rowCount(), 4);
    const Tesk::cScrollArea* area = f.window->getScrollArea();
    ASSERT_EQ(area->getScrollContentSize().y, area->getContentSize().y) << "4 rows of 128 fill the 512 view";
    f.driver.advance(0.2f);
    const float y = f.window->getChildByTag(W::kScrollerTag)->getPosition().y;
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_FLOAT_EQ(y, f.window->getScreenTopRight().y);
}

// Importing from the community: the file is downloaded by its link and checked before anything
// changes; the slot price is paid once; the download is counted. Damaged, tampered, unknown
// vehicles and too few coins change nothing.
TEST(CarListWindowTest, ImportChecksTheFileFirstAndPaysOnce)
{
    CarListFixture f;
    const std::string good = f.publish("Recently_500", "GOOD", "Ann", 2, 0, 4, 0.0, 1700000004000);
    f.publish("Recently_500", "TAMPERED", "Ann", 0, 0, 0, 0.0, 1700000003000);
    f.publish("Recently_500", "ELSEWHERE", "Ann", 7, 0, 0, 0.0, 1700000002000);
    f.publish("Recently_500", "DEAR", "Ann", 0, 0, 0, 0.0, 1700000001000);
    std::string bytes;
    ASSERT_TRUE(f.host.hasFile("/pexaro_TAMPERED", &bytes));
    bytes[bytes.find("Ann")] = 'B'; // the author changed after signing
    f.host.putFile("/pexaro_TAMPERED", bytes);
    f.open(1, 1);
    ASSERT_TRUE(f.waitForList());
    ASSERT_EQ(f.rowCount(), 4);

    struct Case
    {
        int row;
        int32_t coins;
        const char* title; // of the box that answers; null for an import
    };
    const Case cases[] = {{1, 10000, "ERROR"}, {2, 10000, "ERROR"}, {3, 499, "BUY SLOT"}, {0, 500, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        f.setCoins(c.coins);
        const int32_t cars = f.progress.getCarCount();
        const size_t opened = f.dock.opened.size();
        f.tapRow(c.row);
        cMessageBox* question = f.messageBox();
        ASSERT_NE(question, nullptr);
        EXPECT_STREQ(question->getText(), "YOU CAN IMPORT THIS CONTENT OR REPORT IT IF YOU FIND IT OFFENSIVE.");
        f.answer(W::kAnswerImport);
        ASSERT_TRUE(f.pumpUntil([&] { return f.messageBox() || f.dock.opened.size() > opened; }));
        EXPECT_FALSE(f.window->isLoadingShown());
        if (c.title)
        {
            ASSERT_NE(f.messageBox(), nullptr);
            EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), c.title);
            EXPECT_EQ(f.progress.getCarCount(), cars) << "nothing added";
            EXPECT_EQ(f.coins(), c.coins) << "nothing paid";
            f.answer(0);
            continue;
        }
        ASSERT_EQ(f.progress.getCarCount(), cars + 1);
        const int32_t car = cars;
        EXPECT_EQ(f.progress.getCurrentCar(), car);
        EXPECT_TRUE(f.progress.isImportedCar(car));
        EXPECT_EQ(f.progress.getCarVehicle(car), 2);
        EXPECT_STREQ(f.progress.getCarName(car), "GOOD");
        EXPECT_STREQ(f.progress.getCarAuthor(car), "Ann");
        EXPECT_EQ(std::string(f.progress.getCarSourceId(car)), good);
        EXPECT_EQ(std::string(f.progress.getCarLink(car)), f.host.webLink("/pexaro_GOOD"));
        EXPECT_EQ(f.coins(), 0) << "exactly the price of the first slot";
        EXPECT_EQ(f.dock.opened.back(), "carselect");
        EXPECT_EQ(f.hub.calls, (std::vector<std::string>{"rebuildCarList", "showCar 2 1 select"}));
        EXPECT_GE(f.app.saves, 1);
        ASSERT_TRUE(f.pumpUntil([&] { return f.direct.stored(good).downloads == 5; })) << "the download counted";
    }
}

// The report: SEND with no reason sends nothing; with reasons one report with their bits.
TEST(CarListWindowTest, ReportSendsTheCheckedReasonsOnce)
{
    CarListFixture f;
    const std::string id = f.publish("Top200", "RUDE", "Ann", 0, 0, 0, 1.0, 1700000000000);
    f.open(1, 0);
    ASSERT_TRUE(f.waitForList());
    for (const std::vector<int>& boxes : {std::vector<int>{}, std::vector<int>{622, 624}})
    {
        f.tapRow(0);
        f.answer(W::kAnswerReport);
        Tesk::cWidget* dialog = f.driver.find(W::kReportLayerTag);
        ASSERT_NE(dialog, nullptr);
        for (int tag : boxes)
            f.tap(f.driver.find(tag));
        f.tap(f.driver.find(W::kReportSendTag));
        EXPECT_EQ(f.driver.find(W::kReportLayerTag), nullptr);
    }
    ASSERT_TRUE(f.pumpUntil([&] { return f.direct.count("Reports") == 1; }));
    f.pumpUntil([&] { return false; }, 0.3);
    EXPECT_EQ(f.direct.count("Reports"), 1);
    EXPECT_EQ(f.direct.firstInt("Reports", "reason"), 2 | 8);
}

// Own uploads come with their file: no download, no source id, and no link is made public for
// them; a link the file already has is kept.
TEST(CarListWindowTest, OwnUploadsImportWithoutDownloadOrNewPublicLink)
{
    CarListFixture f;
    f.signIn();
    for (const char* name : {"MINE", "SHARED"})
    {
        const std::vector<uint8_t> file = sharing_test::carFile(name, "Test Driver", 0);
        f.host.putFile(std::string("/pexaro_") + name, std::string(file.begin(), file.end()));
    }
    const std::string sharedLink = f.host.webLink("/pexaro_SHARED");
    f.open(0, -1);
    ASSERT_TRUE(f.waitForList());
    ASSERT_EQ(f.rowCount(), 2);
    EXPECT_NE(f.driver.gui().findResource("prev_0_0.png"), nullptr) << "the thumbnail of the file";
    for (int row : {0, 1})
    {
        const int32_t car = f.progress.getCarCount();
        f.tapRow(row);
        EXPECT_STREQ(f.messageBox()->getText(), "DO YOU WANT TO IMPORT THIS CAR NOW?");
        f.answer(W::kAnswerImport);
        ASSERT_TRUE(f.pumpUntil([&] { return f.progress.getCarCount() == car + 1 && !f.window->isLoadingShown(); }));
        EXPECT_STREQ(f.progress.getCarSourceId(car), "");
        EXPECT_STREQ(f.progress.getCarName(car), row == 0 ? "MINE" : "SHARED");
    }
    EXPECT_EQ(f.host.count("direct"), 0) << "no download";
    EXPECT_FALSE(f.host.hasLink("/pexaro_MINE")) << "no public link made unasked";
    EXPECT_STREQ(f.progress.getCarLink(1), "") << "first car: no link";
    EXPECT_EQ(std::string(f.progress.getCarLink(2)), sharedLink);
    EXPECT_EQ(f.coins(), 10000 - 500 - 2500) << "two slots";
}

// A touch on the loading popup cancels the list: REFRESH is offered and loads it; a search typed
// in lower case is searched in upper case; an empty search shows no results.
TEST(CarListWindowTest, CancelRefreshAndSearch)
{
    CarListFixture f;
    f.publish("Top200", "BLUE CAR", "Ann", 0, 0, 0, 2.0, 1700000000000);
    f.publish("Top200", "RED", "carla", 0, 0, 0, 1.0, 1700000000000);
    f.open(1, 0);
    ASSERT_TRUE(f.window->isLoadingShown());
    f.driver.tap({100.0f, 100.0f});
    ASSERT_TRUE(f.pumpUntil([&] { return !f.window->isLoadingShown(); }));
    ASSERT_NE(f.driver.find(W::kRefreshTag), nullptr) << "a failed list offers REFRESH";
    f.tap(f.driver.find(W::kRefreshTag));
    ASSERT_TRUE(f.waitForList());
    EXPECT_EQ(f.rowCount(), 2);

    f.tap(f.bar()->getChildByTag(W::kSearchTag));
    EXPECT_EQ(W::browseState().tab, 3);
    EXPECT_FALSE(f.bar()->getChildByTag(W::kTabLabelTags[0])->getVisible());
    ASSERT_NE(f.driver.find<cTextInput>(), nullptr);
    f.driver.typeText("car");
    f.driver.typeText("\n");
    f.driver.advance(0.05f);
    EXPECT_EQ(f.window->getSearchText(), "CAR");
    ASSERT_TRUE(f.waitForList());
    EXPECT_EQ(f.rowCount(), 2) << "the name BLUE CAR and the author carla";

    f.tap(f.bar()->getChildByTag(W::kSearchBoxTag));
    f.driver.typeText("\n");
    f.driver.advance(0.05f);
    EXPECT_NE(f.driver.find(W::kRefreshTag), nullptr);
    EXPECT_EQ(f.texts(0), (std::vector<std::string>{"#FFC444NO RESULTS #FFFFFFFOUND"}));

    // Back from the search shows the tabs again and lists a tab; back again goes to car select.
    f.window->onBack();
    EXPECT_TRUE(f.bar()->getChildByTag(W::kTabLabelTags[0])->getVisible());
    EXPECT_NE(W::browseState().tab, 3);
    ASSERT_TRUE(f.pumpUntil([&] { return !f.window->isLoadingShown(); }));
    f.window->onBack();
    EXPECT_EQ(f.dock.opened.back(), "carselect");
    EXPECT_TRUE(f.hub.getAddCarReturn());
}
