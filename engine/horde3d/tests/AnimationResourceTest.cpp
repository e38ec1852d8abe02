/*
 * Tests animation loading and stage blending. Animation files are built in memory, loaded as
 * resources and sampled by a ModelAnimator into small test nodes, whose x translation shows which
 * frames and weights were used. The generated tracks move x by a fixed step per frame, so expected
 * values can be worked out by hand. A stage gets its animation first, then its time and weight,
 * and animate writes the result into the nodes.
 */
#include "engine/horde3d/resources/AnimationResource.h"
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/scene/ModelAnimator.h"

#include "engine/horde3d/tests/ResourceFixture.h"

#include <cmath>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

AnimFrame frame(float tx, float angleZ = 0.0f, float scale = 1.0f)
{
    AnimFrame f;
    f.translation[0] = tx;
    // A quaternion holds half the angle: a quarter turn about z gives sin and cos of 45 degrees,
    // about 0.707 each, in z and w.
    f.rotation[2] = std::sin(angleZ / 2);
    f.rotation[3] = std::cos(angleZ / 2);
    f.scale[0] = f.scale[1] = f.scale[2] = scale;
    return f;
}

// A track per name whose frame k translates x by k * step (10 frames unless given).
std::vector<uint8_t> animBytes(const std::vector<std::pair<std::string, float>>& tracks, uint32_t frames = 10,
                               int version = 3)
{
    AnimationFileData a;
    a.version = version;
    a.frameCount = frames;
    for (const auto& [name, step] : tracks)
    {
        AnimTrack t{name, {}};
        // With a step of 10, frame 3 sits at x = 30, and frame 0 is at x = 0 for any step.
        for (uint32_t k = 0; k < frames; ++k)
            t.frames.push_back(frame(float(k) * step));
        a.tracks.push_back(t);
    }
    std::vector<uint8_t> out;
    std::string error;
    // ASSERT_TRUE returns without a value, which a function with a result cannot do, so a failure
    // is recorded here and the test goes on.
    EXPECT_TRUE(writeAnimationFile(a, out, error)) << error;
    return out;
}

class TestNode : public IAnimatableNode
{
public:
    TestNode(const std::string& name, IAnimatableNode* parent = nullptr) : mName(name), mParent(parent) {}
    const std::string& getANName() override { return mName; }
    IAnimatableNode* getANParent() override { return mParent; }
    Mat4& getANRelTransRef() override { return mRel; }
    // Element 12 of the matrix holds the x translation.
    float tx() const { return mRel.x[12]; }

    std::string mName;
    IAnimatableNode* mParent;
    Mat4 mRel;
};

class AnimationTest : public ResourceTest
{
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        // The options are shared by the whole process, so the value is kept here and put back in
        // TearDown, whatever a test sets in between.
        mFast = Modules::options().fastAnimation;
    }
    void TearDown() override
    {
        Modules::options().fastAnimation = mFast;
        ResourceTest::TearDown();
    }
    AnimationResource* loadAnim(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        H3DRes res = declare(AnimationResource::Type, name);
        EXPECT_TRUE(load(res, bytes));
        return get<AnimationResource>(res);
    }
    bool mFast = true;
};

} // namespace

TEST_F(AnimationTest, EntitiesAreSortedByHashAndBaked)
{
    AnimationFileData a;
    a.version = 3;
    a.frameCount = 4;
    AnimFrame turned = frame(1.0f, float(M_PI / 2), 2.0f);
    a.tracks.push_back({"zeta", {turned, turned, turned, turned}});
    // This track has a single frame although the file declares four; the test expects it to stay
    // at one frame after loading.
    a.tracks.push_back({"still", {frame(7)}});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writeAnimationFile(a, bytes, error));
    H3DRes res = declare(AnimationResource::Type, "walk.anim");
    ASSERT_TRUE(load(res, bytes));
    EXPECT_EQ(h3dGetResElemCount(res, AnimationResData::EntityElem), 2);
    EXPECT_EQ(h3dGetResParamI(res, 300, 0, AnimationResData::EntFrameCountI), 4);
    AnimationResource& anim = *get<AnimationResource>(res);
    // Entities come out in hash order, not file order, so the test looks them up by name hash
    // instead of by index.
    EXPECT_LT(anim.getEntities()[0].nameHash, anim.getEntities()[1].nameHash);
    const AnimEntity* zeta = anim.findEntityByHash(animationNameHash("zeta"));
    ASSERT_NE(zeta, nullptr);
    // T * R * S: x turns to y and doubles, then moves by 1 in x.
    const Mat4& m = zeta->frames[0].bakedTransf;
    EXPECT_NEAR(m.x[0], 0, 1e-5);
    EXPECT_NEAR(m.x[1], 2, 1e-5);
    EXPECT_NEAR(m.x[12], 1, 1e-5);
    // invFirstFrame undoes frame 0, and m is frame 0, so the product must be the identity: 1 on
    // the diagonal and no translation.
    Mat4 back = Mat4::multiply(m, zeta->invFirstFrame);
    EXPECT_NEAR(back.x[0], 1, 1e-5);
    EXPECT_NEAR(back.x[12], 0, 1e-5);
    const AnimEntity* still = anim.findEntityByHash(animationNameHash("still"));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->frames.size(), 1u);
    // The name hash tells upper from lower case, so "Zeta" finds nothing.
    EXPECT_EQ(anim.findEntityByHash(animationNameHash("Zeta")), nullptr);
}

TEST_F(AnimationTest, BadFilesReportAndStayEmpty)
{
    H3DRes res = declare(AnimationResource::Type, "bad.anim");
    // Four tag bytes, then 9 as a little-endian version number. The length passed below is 8,
    // which leaves out the terminating zero of the literal.
    const char junk[] = "H3DA\x09\0\0\0";
    EXPECT_FALSE(h3dLoadResource(res, junk, 8));
    EXPECT_TRUE(
        hasMessage(popMessages(), "Animation resource 'bad.anim': Unsupported version of animation resource", 1));
    // A failed load still leaves the resource marked as loaded, only without entities.
    EXPECT_TRUE(h3dIsResLoaded(res));
    EXPECT_EQ(h3dGetResElemCount(res, 300), 0);
    H3DRes cut = declare(AnimationResource::Type, "cut.anim");
    auto bytes = animBytes({{"a", 1}});
    // One missing byte is enough for the loader to refuse the file.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(load(cut, bytes));
    EXPECT_TRUE(hasMessage(popMessages(), "Animation resource 'cut.anim': Unexpected end of animation data", 1));
}

TEST_F(AnimationTest, SamplingInterpolatesWithoutWrapping)
{
    // Interpolation needs the fast mode off; with it on, fractions of a frame are dropped, as the
    // end of this test shows.
    Modules::options().fastAnimation = false;
    AnimationResource* anim = loadAnim("lin.anim", animBytes({{"n", 1.0f}}));
    TestNode node("n");
    ModelAnimator animator;
    animator.addNode(&node);
    ASSERT_TRUE(animator.setupStage(0, anim, 0, "", false));
    struct Case
    {
        float time, tx;
    };
    // Ten frames: 9.5 stays on frame 9, 10.25 wraps to frames 0 and 1.
    const Case cases[] = {{0.0f, 0.0f}, {2.5f, 2.5f}, {9.5f, 9.0f}, {10.25f, 0.25f}, {-1.0f, 9.0f}};
    for (const Case& c : cases)
    {
        // Time 2.5 lies halfway between x = 2 and x = 3, giving 2.5. Time -1 counts back from the
        // end of the ten frames to frame 9.
        ASSERT_TRUE(animator.setStageParams(0, c.time, 1.0f));
        ASSERT_TRUE(animator.animate());
        EXPECT_NEAR(node.tx(), c.tx, 1e-5) << c.time;
    }
    EXPECT_FALSE(animator.animate()) << "nothing changed since the last update";

    // The fast mode copies frame 3's baked matrix for time 3.7.
    Modules::options().fastAnimation = true;
    animator.setStageParams(0, 3.7f, 1.0f);
    animator.animate();
    // An exact comparison suits a copied value; an interpolated one would be 3.7.
    EXPECT_EQ(node.tx(), 3.0f);
}

TEST_F(AnimationTest, StagesBlendByLayerAndWeight)
{
    Modules::options().fastAnimation = false;
    AnimationResource* a = loadAnim("a.anim", animBytes({{"n", 1.0f}}));   // frame 1: x = 1
    AnimationResource* b = loadAnim("b.anim", animBytes({{"n", 10.0f}}));  // frame 1: x = 10
    AnimationResource* c = loadAnim("c.anim", animBytes({{"n", 100.0f}})); // frame 1: x = 100
    struct Case
    {
        const char* what;
        // -1 means that the second stage is not set up at all.
        int layerB;
        float weightA, weightB;
        float tx;
    };
    // All stages read frame 1, so a gives 1 and b gives 10. Blending starts from the first stage
    // in order and moves towards the next: 10 + 0.5 * (1 - 10) = 5.5 for equal weights, and 10 -
    // 0.75 * 9 = 3.25 for the quarter layer.
    const Case cases[] = {
        {"one stage is taken fully whatever its weight", -1, 0.3f, 0, 1.0f},
        {"same layer, equal weights: the higher stage number first, the other by 0.5", 0, 1, 1, 5.5f},
        {"a full upper layer hides the lower one", 1, 1, 1, 10.0f},
        {"a quarter upper layer lets the lower one in by 0.75", 1, 1, 0.25f, 10.0f - 0.75f * 9.0f},
    };
    for (const Case& k : cases)
    {
        // A fresh node and animator for each case keep an earlier result out of the next one.
        TestNode node("n");
        ModelAnimator animator;
        animator.addNode(&node);
        animator.setupStage(0, a, 0, "", false);
        animator.setStageParams(0, 1.0f, k.weightA);
        if (k.layerB >= 0)
        {
            animator.setupStage(1, b, k.layerB, "", false);
            animator.setStageParams(1, 1.0f, k.weightB);
        }
        ASSERT_TRUE(animator.animate());
        EXPECT_NEAR(node.tx(), k.tx, 1e-4) << k.what;
    }

    // An additive stage alone changes nothing; after a base stage it adds its own difference.
    TestNode node("n");
    // 42 comes from no track here, so finding it again shows that the node was not written.
    node.mRel.x[12] = 42;
    ModelAnimator additive;
    additive.addNode(&node);
    additive.setupStage(2, c, 0, "", true);
    additive.setStageParams(2, 1.0f, 0.5f);
    additive.animate();
    EXPECT_EQ(node.tx(), 42.0f);
    additive.setupStage(0, a, 0, "", false);
    additive.setStageParams(0, 1.0f, 1.0f);
    additive.setStageParams(2, 1.0f, 0.5f);
    additive.animate();
    // Stage 2 adds its change since frame 0, 100 - 0, at weight 0.5 to the base value 1, which
    // makes 51.
    EXPECT_NEAR(node.tx(), 1.0f + 0.5f * 100.0f, 1e-4);
    EXPECT_EQ(additive.getStageOrder(), (std::vector<int>{0, 2}));
}

TEST_F(AnimationTest, StartNodesAndStageLimits)
{
    AnimationResource* anim = loadAnim("arm.anim", animBytes({{"body", 1.0f}, {"arm", 1.0f}, {"hand", 1.0f}}));
    TestNode body("body"), arm("arm", &body), hand("hand", &arm);
    ModelAnimator animator;
    for (TestNode* n : {&body, &arm, &hand})
        animator.addNode(n);
    // The stage starts at "arm" and reaches the nodes below it through their parent links, so the
    // body keeps its x of 0.
    ASSERT_TRUE(animator.setupStage(0, anim, 0, "arm", false));
    animator.setStageParams(0, 2.0f, 1.0f);
    animator.animate();
    EXPECT_EQ(body.tx(), 0.0f);
    EXPECT_EQ(arm.tx(), 2.0f);
    EXPECT_EQ(hand.tx(), 2.0f);

    EXPECT_FALSE(animator.setupStage(16, anim, 0, "", false));
    EXPECT_FALSE(animator.setStageParams(16, 0, 1));
    // Number 5 is in range, unlike 16, but has no animation to take parameters for.
    EXPECT_FALSE(animator.setStageParams(5, 0, 1)) << "a stage without animation";
    auto messages = popMessages();
    EXPECT_TRUE(hasMessage(messages, "Invalid stage in h3dSetupModelAnimStage", 1));
    EXPECT_TRUE(hasMessage(messages, "Invalid stage in h3dSetModelAnimParams", 1));
    // Removing the animation from the only stage leaves nothing to animate.
    animator.setupStage(0, nullptr, 0, "", false);
    EXPECT_FALSE(animator.animate());
}

TEST_F(AnimationTest, StageOrderRunsFromHighLayersDown)
{
    AnimationResource* anim = loadAnim("order.anim", animBytes({{"n", 1.0f}}));
    ModelAnimator animator;
    animator.setupStage(0, anim, 0, "", false);
    animator.setupStage(1, anim, 2, "", true);
    animator.setupStage(2, anim, 1, "", false);
    animator.setupStage(3, anim, 0, "", false);
    animator.setupStage(4, anim, 5, "", false);
    // Layers run downwards: 5, then 1, then 0, where stage 3 precedes stage 0 because its number
    // is higher. Additive stage 1 goes last despite its layer 2.
    EXPECT_EQ(animator.getStageOrder(), (std::vector<int>{4, 2, 3, 0, 1}));
}
