#include "engine/core/cFileManager.h"
#include "game/online/cShareSheet.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

struct ShareFixture : Tesk::cWeakPtrBase
{
    testing_support::TempDir dir;
    Tesk::cFileManager files{dir / "data", 0u, dir / "user"};
    cShareSheet sheet{Tesk::cUserStorage(dir / "user")};
    int completed = 0;

    ShareFixture()
    {
        dir.write("data/images/pic.png", std::string("\x89PNG fake picture", 17));
        sheet.getCompletionEvent().addListener(fastdelegate::MakeDelegate(this, &ShareFixture::onCompleted), this);
    }
    void onCompleted() { ++completed; }
    std::string shared(const std::string& name) const
    {
        const std::string path = dir / ("user/shared/" + name);
        if (!std::filesystem::exists(path))
            return "(none)";
        const std::vector<uint8_t> bytes = dir.read("user/shared/" + name);
        return std::string(bytes.begin(), bytes.end());
    }
};

// Without an engine the request runs at once; the picture and the text go into the user's
// "shared" folder and the listeners hear of it.
TEST(ShareSheetTest, APictureTheTextAndTheLinkAreWrittenAndTheListenersCalled)
{
    ShareFixture f;
    ASSERT_TRUE(f.sheet.isAvailable());
    f.sheet.share("MY CAR", "images/pic.png", "https://example.com/game");
    EXPECT_EQ(f.shared("share_1.png"), std::string("\x89PNG fake picture", 17));
    EXPECT_EQ(f.shared("share_1.txt"), "MY CAR\nhttps://example.com/game\n");
    EXPECT_EQ(f.completed, 1);

    f.sheet.share(nullptr, nullptr, "https://example.com/game"); // a link alone
    EXPECT_EQ(f.shared("share_2.txt"), "https://example.com/game\n");
    EXPECT_EQ(f.shared("share_2.png"), "(none)");
    EXPECT_EQ(f.completed, 2);

    // A picture that is not in the data, and a screenshot without a screen: no picture.
    f.sheet.share("ONLY TEXT", "images/missing.png", nullptr);
    EXPECT_EQ(f.shared("share_3.png"), "(none)");
    EXPECT_EQ(f.shared("share_3.txt"), "ONLY TEXT\n");
    f.sheet.share(nullptr, "images/missing.png", nullptr);
    f.sheet.share(nullptr, "screenshot", nullptr);
    EXPECT_EQ(f.completed, 3) << "nothing shared, nobody told";

    // A later sheet counts on from the shares already there.
    cShareSheet later(Tesk::cUserStorage(f.dir / "user"));
    later.share("AGAIN", nullptr, nullptr);
    EXPECT_EQ(f.shared("share_4.txt"), "AGAIN\n");
}

TEST(ShareSheetTest, WithoutAShareSheetNothingHappens)
{
    testing_support::TempDir dir;
    cShareSheet sheet(Tesk::cUserStorage(dir / "user"), false);
    EXPECT_FALSE(sheet.isAvailable());
    sheet.share("TEXT", nullptr, "https://example.com");
    EXPECT_EQ(sheet.getShareCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "user/shared"));
}

} // namespace
