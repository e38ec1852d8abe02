#include "engine/root/cGameEngine.h"
#include "game/app/tests/AppTestSupport.h"
#include "game/online/cShareSheet.h"

#include <GLES2/gl2.h>
#include <stb_image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using app_test::AppFixture;

namespace
{

// At the end of the frame, before the share is carried out: the upper half of the frame yellow.
void paintUpperHalf(float, Tesk::cSmartPtrBase*)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 320, 960, 320);
    glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

struct Completion : Tesk::cWeakPtrBase
{
    int calls = 0;
    void onCompleted() { ++calls; }
};

} // namespace

// A shared screenshot is the frame as it stands at the end of the frame the share was asked in,
// upright: a PNG of the window's size in the user storage's "shared" folder, with the text and
// link beside it, and the listeners hear of it.
TEST(ShareTest, AScreenshotOfTheDrawnFrameIsShared)
{
    AppFixture f;
    f.launch();
    f.boot();
    cShareSheet* sheet = cSingleton<cShareSheet>::mSingleton;
    ASSERT_NE(sheet, nullptr) << "the splash made the share sheet";
    // The frame's end paints the upper half yellow, then the share is carried out.
    ASSERT_TRUE(Tesk::postFunctionToLateQueue(&paintUpperHalf, Tesk::eEventFlags::OneShot, 0.0f));
    Completion completion;
    sheet->getCompletionEvent().addListener(fastdelegate::MakeDelegate(&completion, &Completion::onCompleted),
                                            &completion);
    sheet->share("LOOK AT MY CAR", "screenshot", "https://example.com/pexaro");
    EXPECT_EQ(completion.calls, 0) << "not before the frame is drawn";
    f.frame(1);
    EXPECT_EQ(completion.calls, 1);

    const std::string folder = f.userFolder() + "/shared";
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load((folder + "/share_1.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 640);
    // Upright: the yellow band is in the picture's upper half.
    const auto at = [&](int x, int y) { return pixels + (size_t(y) * size_t(w) + size_t(x)) * 3; };
    EXPECT_EQ(at(480, 100)[0], 255);
    EXPECT_EQ(at(480, 100)[1], 255);
    EXPECT_EQ(at(480, 100)[2], 0);
    EXPECT_NE(at(480, 500)[2] == 0 && at(480, 500)[0] == 255, true) << "the lower half is not the band";
    stbi_image_free(pixels);
    std::ifstream text(folder + "/share_1.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "LOOK AT MY CAR\nhttps://example.com/pexaro\n");
}
