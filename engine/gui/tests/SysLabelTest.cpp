/*
 * A system label turns its text into an image of its own, registered with the GUI manager under a
 * generated name, and draws that image as one quad, with a second quad for the shadow. The tests
 * follow the image through its life: made for a text, refilled when the text changes, released
 * when the text is empty or the label is deleted. They also read the recorded draws for placement,
 * colour and order, and the defaults of a label made by class name.
 */
#include "engine/core/cObject.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSysLabel.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tesk;
using testing_support::GuiDriver;

namespace
{

// Looks the image up by name, so a test can ask about one that has been released without touching
// its old pointer.
size_t sysLabelImages(const cGuiManager& gui, const std::string& name)
{
    return gui.findResource(name.c_str()) ? 1 : 0;
}

// Pixels of the image whose alpha is not 0.
int inkOf(const cImage* image)
{
    int ink = 0;
    const uint8_t* p = image->getPixels();
    // Four bytes a pixel with alpha last. An image that holds no pixels counts as no ink, since
    // the loop ends at once on a null pointer.
    for (int i = 0; p && i < image->getTextureWidth() * image->getTextureHeight(); ++i)
        ink += p[i * 4 + 3] != 0;
    return ink;
}

} // namespace

TEST(SysLabelTest, RendersTextInAnyScriptIntoItsOwnImage)
{
    GuiDriver driver;
    driver.gui().setRootWidget(new cWidget());
    // Latin, Greek and Cyrillic: each draws ink, in an image of its own, sized to the text.
    const char* texts[] = {"CAR NAME", "ΑΥΤΟΚΙΝΗΤΟ", "МАШИНА"};
    for (const char* text : texts)
    {
        cSmartPtr<cSysLabel> label = new cSysLabel(text, 36);
        cImage* image = label->getImage();
        ASSERT_NE(image, nullptr) << text;
        EXPECT_TRUE(image->isLoaded());
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        EXPECT_EQ(image->getName().rfind("SysLabelImage_", 0), 0u) << image->getName();
        EXPECT_TRUE(image->getKeepPixels()) << "kept for a lost graphics context";
        EXPECT_GT(image->getWidth(), 36 * 3) << text;
        EXPECT_GT(inkOf(image), 200) << text;
        // Each side is rounded down to an even number, 151 to 150 for example, so that half of it
        // is a whole number.
        EXPECT_EQ(label->getContentSize(),
                  sGuiVec2(float(image->getWidth() / 2 * 2), float(image->getHeight() / 2 * 2)));
    }
}

TEST(SysLabelTest, EmptyTextDropsTheImageAndANewTextMakesAnother)
{
    GuiDriver driver;
    cGuiManager& gui = driver.gui();
    cSmartPtr<cSysLabel> a = new cSysLabel("ONE", 20);
    cSmartPtr<cSysLabel> b = new cSysLabel("TWO", 20);
    ASSERT_TRUE(a->getImage() && b->getImage());
    // The names are copied as strings because they are still needed after the images are gone.
    const std::string nameA = a->getImage()->getName();
    const std::string nameB = b->getImage()->getName();
    EXPECT_NE(nameA, nameB);

    // Refilled in place while the text changes.
    cImage* before = a->getImage();
    // The pointer stays the same across a change from one text to another; only an empty text
    // gives the image up.
    a->setText("ONE MORE");
    EXPECT_EQ(a->getImage(), before);
    EXPECT_TRUE(before->isLoaded());

    const sGuiVec2 size = a->getContentSize();
    a->setText("");
    EXPECT_EQ(a->getImage(), nullptr);
    EXPECT_EQ(sysLabelImages(gui, nameA), 0u) << "released";
    EXPECT_EQ(sysLabelImages(gui, nameB), 1u) << "the other label's stays";
    EXPECT_EQ(a->getContentSize(), size) << "the last size stays";
    a->setText("AGAIN");
    ASSERT_NE(a->getImage(), nullptr);
    // The new image is found under the old name, so the name stays with the label from one image
    // to the next.
    EXPECT_EQ(sysLabelImages(gui, nameA), 1u);

    // The label was never added to a parent, so this pointer is the only reference the test holds
    // to it.
    b = nullptr;
    gui.update(0.0f); // released widgets are deleted at the next update
    EXPECT_EQ(sysLabelImages(gui, nameB), 0u) << "a deleted label's image leaves the manager";
    EXPECT_EQ(sysLabelImages(gui, nameA), 1u);
}

TEST(SysLabelTest, DrawsTheWholeImagePremultipliedWithAnOptionalShadow)
{
    GuiDriver driver;
    driver.gui().setRootWidget(new cWidget());
    auto* label = new cSysLabel("Wq", 24);
    ASSERT_NE(label->getImage(), nullptr);
    const float w = float(label->getImage()->getWidth());
    const float h = float(label->getImage()->getHeight());
    const sGuiVec2 offset = label->getAnchorOffset();
    label->setColor({1, 0, 0});
    label->setOpacity(0.5f);
    label->setPosition(200, 100);
    driver.root()->addChild(label, 0);

    driver.render();
    // Copies the list, which is why it is fetched again after the next render.
    auto draws = driver.renderer()->draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitive, eGuiPrimitive::TriangleStrip);
    EXPECT_EQ(draws[0].vertexCount, 4);
    EXPECT_EQ(draws[0].texture, label->getImage());
    ASSERT_NE(draws[0].material, nullptr);
    EXPECT_EQ(draws[0].material->getName(), "premul.gmt");
    // Opacity scales the colour as well as alpha: (1, 0, 0) at 0.5 becomes (0.5, 0, 0, 0.5), to go
    // with the premultiplied material.
    const float premultiplied[4] = {0.5f, 0, 0, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(draws[0].color[i], premultiplied[i]);
    // The whole bitmap, even where the content size rounded down.
    EXPECT_EQ(draws[0].positions[0], sGuiVec2(200 - offset.x, 100 - offset.y));
    // The fourth vertex of the strip is the top right corner, reached with the image's own width
    // and height.
    EXPECT_EQ(draws[0].positions[3], sGuiVec2(200 - offset.x + w, 100 - offset.y + h));

    label->setShadow(true);
    label->setShadowOpacity(0.8f);
    driver.render();
    draws = driver.renderer()->draws();
    // The shadow is drawn first, so that the text covers it.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].positions[0], sGuiVec2(199 - offset.x, 99 - offset.y)) << "one unit left and down";
    // Black, with the two opacities multiplied: 0.8 * 0.5 = 0.4.
    const float shadow[4] = {0, 0, 0, 0.4f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(draws[0].color[i], shadow[i]);
    EXPECT_EQ(draws[1].positions[0], sGuiVec2(200 - offset.x, 100 - offset.y));

    // The shadow is still switched on here, yet without an image neither quad is drawn.
    label->setText("");
    driver.render();
    EXPECT_TRUE(driver.renderer()->draws().empty());
}

TEST(SysLabelTest, TheRegistryMakesAPassiveLabelWithTheDefaults)
{
    GuiDriver driver;
    cSmartPtr<cObject> object = createObject("cSysLabel");
    // A borrowed pointer; the smart pointer above keeps the label alive.
    auto* label = dynamic_cast<cSysLabel*>(object.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFontSize(), 10);
    EXPECT_EQ(label->getImage(), nullptr);
    EXPECT_FALSE(label->getActive());
    EXPECT_EQ(label->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
    // This default shift of one unit is what places the shadow at 199, 99 in the drawing test,
    // which sets no transform itself.
    EXPECT_EQ(label->getShadowTransform(), sGuiTransform::translation(-1, -1));
}
