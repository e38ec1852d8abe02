/*
 * Fixes the behaviour of the GUI's small value types: text that borrows or owns its characters,
 * the 2D vector, the affine transform and the text form of properties. The tests work on plain
 * values, without a window, a renderer or a manager. Text is compared both by content and by
 * address, since the address shows who holds the characters. Results of inexact float arithmetic
 * are compared with a tolerance, the others exactly.
 */
#include "engine/gui/sGuiTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

using namespace Tesk;

namespace
{

TEST(GuiTypesTest, FormattedTextIsAnOwnedCopyThatOutlivesTheSharedBuffer)
{
    // Both texts are made before either is checked: if the first pointed into the shared buffer,
    // it would now read "other".
    const sGuiText first = formatGuiText("%d/%d", 3, 10);
    const sGuiText second = formatGuiText("%s", "other");
    EXPECT_TRUE(first.isOwned());
    EXPECT_STREQ(first.getText(), "3/10");
    EXPECT_STREQ(second.getText(), "other");
    EXPECT_NE(first.getText(), second.getText());
    const std::string longText(5000, 'x');
    // 4095 characters and the closing zero fill 4096 bytes; the rest of the 5000 is dropped
    // without an error.
    EXPECT_EQ(std::string(formatGuiText("%s", longText.c_str()).getText()).size(), 4095u) << "cut at 4095";
    EXPECT_STREQ(formatGuiText("%s", "").getText(), "") << "the buffer is cleared first";
}

TEST(GuiTypesTest, TextCopiesShareBorrowedStringsAndDuplicateOwnedOnes)
{
    static const char kBorrowed[] = "borrowed";
    const sGuiText borrowed(kBorrowed);
    const sGuiText owned("owned", true);
    EXPECT_FALSE(borrowed.isOwned());
    // EXPECT_EQ on char pointers compares addresses, so this asks for the very same array, while
    // EXPECT_STREQ compares the characters.
    EXPECT_EQ(sGuiText(borrowed).getText(), kBorrowed);
    EXPECT_NE(sGuiText(owned).getText(), owned.getText());
    EXPECT_STREQ(sGuiText(owned).getText(), "owned");
    EXPECT_STREQ(sGuiText(nullptr).getText(), "");

    // Assignments in every combination, self-assignment included: each value ends with a text of
    // its own (or the same borrowed one) and frees exactly once (the sanitizers watch).
    sGuiText a("a", true);
    sGuiText b("b", true);
    // Owned to owned: the old "a" has to be freed and "b" duplicated, or both objects would free
    // the same memory.
    a = b;
    EXPECT_STREQ(a.getText(), "b");
    EXPECT_NE(a.getText(), b.getText());
    sGuiText& self = a;
    // Source and target are one object, so freeing the old text before copying it would read freed
    // memory.
    a = self;
    EXPECT_STREQ(a.getText(), "b");
    a = borrowed;
    EXPECT_EQ(a.getText(), kBorrowed);
    // After the move a is not read until it has been assigned again.
    b = std::move(a);
    EXPECT_EQ(b.getText(), kBorrowed);
    a = owned;
    a = formatGuiText("%d", 7);
    EXPECT_STREQ(a.getText(), "7");
}

TEST(GuiTypesTest, VectorLengthNormaliseAndApproachZero)
{
    // A length as small as 0.0005 counts as zero: the vector stays as it is and 0 is returned,
    // which avoids dividing by almost nothing. (3, 4) has length 5 and becomes (3 / 5, 4 / 5).
    const struct
    {
        sGuiVec2 in;
        sGuiVec2 out;
        float returned;
    } normalise[] = {{{0.0005f, 0}, {0.0005f, 0}, 0}, {{3, 4}, {0.6f, 0.8f}, 5}, {{0, 0}, {0, 0}, 0}};
    for (const auto& c : normalise)
    {
        sGuiVec2 v = c.in;
        EXPECT_FLOAT_EQ(v.normalize(), c.returned);
        EXPECT_FLOAT_EQ(v.x, c.out.x);
        EXPECT_FLOAT_EQ(v.y, c.out.y);
    }
    // The components move towards zero separately and stop there: with 2, the 5 becomes 3, while
    // -1 ends at 0 and does not cross to 1.
    const struct
    {
        sGuiVec2 in;
        float amount;
        sGuiVec2 out;
    } approach[] = {{{5, -1}, 2, {3, 0}}, {{-5, 1.5f}, 2, {-3, 0}}, {{0, 0}, 1, {0, 0}}};
    for (const auto& c : approach)
    {
        sGuiVec2 v = c.in;
        v.approachZero(c.amount);
        EXPECT_EQ(v, c.out);
    }
    EXPECT_FLOAT_EQ(sGuiVec2(-6, 8).length(), 10.0f);
}

TEST(GuiTypesTest, TransformsComposeRightToLeftAndInvert)
{
    // translate(10, 0) then scale(2, 3): the scale applies to the point first.
    sGuiTransform t;
    t.translate(10, 0);
    t.scale(2, 3);
    // (1, 1) is scaled to (2, 3) and then moved to (12, 3); the other order would give (22, 3).
    EXPECT_EQ(t.apply({1, 1}), sGuiVec2(12, 3));
    // The parent's transform goes on the left.
    sGuiTransform child = sGuiTransform::translation(5, 5);
    child.concatenateParent(sGuiTransform::scaling(2, 2));
    // The child moves the origin to (5, 5) and the parent doubles that; with the parent on the
    // right it would stay (5, 5).
    EXPECT_EQ(child.apply({0, 0}), sGuiVec2(10, 10));
    // Rotation is counter-clockwise in the y-up space.
    sGuiTransform r;
    r.rotate(std::numbers::pi_v<float> / 2);
    const sGuiVec2 p = r.apply({1, 0});
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);

    // (x, y) -> (2x + 6, 4y + 8) inverts to ((x - 6) / 2, (y - 8) / 4).
    sGuiTransform m = sGuiTransform::translation(6, 8);
    m.scale(2, 4);
    // The fields run a, b, tx, c, d, ty, so the offsets are -6 / 2 = -3 and -8 / 4 = -2.
    EXPECT_EQ(m.inverse(), (sGuiTransform{0.5f, 0, -3, 0, 0.25f, -2}));
    // The determinant is 1.5 * 2 + 0.5 * 0.25 = 3.125, far from the singular limit.
    sGuiTransform general{1.5f, -0.5f, 7, 0.25f, 2, -3};
    sGuiTransform product = general;
    product.multiply(general.inverse());
    EXPECT_NEAR(product.a, 1, 1e-6f);
    EXPECT_NEAR(product.b, 0, 1e-6f);
    EXPECT_NEAR(product.tx, 0, 1e-5f);
    EXPECT_NEAR(product.c, 0, 1e-6f);
    EXPECT_NEAR(product.d, 1, 1e-6f);
    EXPECT_NEAR(product.ty, 0, 1e-5f);

    // Near-singular transforms (|determinant| < 1e-4) invert to the identity, squashed ones and tiny
    // but regular ones alike.
    for (const sGuiTransform& singular :
         {sGuiTransform::scaling(0, 1), sGuiTransform{2, 4, 9, 1, 2, 9}, sGuiTransform::scaling(0.005f, 0.005f)})
        EXPECT_TRUE(singular.inverse().isIdentity());
    // 0.011 squared is 1.21e-4, just above the limit, where 0.005 squared is 2.5e-5, below it.
    EXPECT_FALSE(sGuiTransform::scaling(0.011f, 0.011f).inverse().isIdentity());
}

TEST(GuiTypesTest, PropertyTextForms)
{
    EXPECT_EQ(formatPropertyValue(sGuiVec2(1.5f, -2)), "1.500000 -2.000000");
    EXPECT_EQ(formatPropertyValue(sGuiColor3f(0, 0.5f, 1)), "0.000000 0.500000 1.000000");
    sGuiVec2 v(7, 8);
    parsePropertyValue("3", v);
    EXPECT_EQ(v, sGuiVec2(3, 8)) << "a component the text does not give keeps its value";
    sGuiColor3f c;
    parsePropertyValue("0.25 0.5 0.75", c);
    EXPECT_EQ(c, sGuiColor3f(0.25f, 0.5f, 0.75f));
}

} // namespace
