/*
 * Runs small scenes against the scene graph and checks what the h3d calls, the graph and the
 * culling index answer. Changes to a node only mark it, and updateNodes or a read brings it up to
 * date, so tests that look at a frustum update first. Queues are filled in two ways:
 * updateVisibility records what the frustums of a set see and getQueue sorts from that record,
 * while updateQueues culls and fills directly. Both fill the one queue that queueHandles reads.
 * Refused calls are checked through their neutral return value and the text taken with
 * popMessages.
 */
#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/tests/EngineFixture.h"

#include <algorithm>
#include <cmath>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

class SceneGraphTest : public EngineTest
{
protected:
    // No material is given, as 0 stands for none. The light volume test reads "SHADOWMAP" back, so
    // the context names here are part of what it expects.
    int addLight() { return h3dAddLightNode(H3DRootNode, "", 0, "LIGHTING", "SHADOWMAP"); }

    // The base class name must be spelled out: this overload hides the one that takes a pipeline.
    // An empty pipeline is enough, but a camera without one is refused.
    int addCamera() { return EngineTest::addCamera(loadPipeline("<Pipeline/>")); }

    const Frustum& cameraFrustum(int cam)
    {
        // The frustum follows the node's transform and parameters only once the nodes are updated,
        // so reading it straight after a change would give the old volume.
        Modules::sceneGraph().updateNodes();
        return static_cast<CameraNode*>(Modules::sceneGraph().resolveNodeHandle(cam))->getFrustum();
    }

    // Copies the handles in queue order, so a result can be kept and compared after a later fill
    // has replaced the queue.
    std::vector<int> queueHandles()
    {
        std::vector<int> handles;
        for (const RenderQueueItem& item : Modules::sceneGraph().getRenderQueue())
            handles.push_back(item.node->getHandle());
        return handles;
    }
};

} // namespace

// Freed handles are handed out like a stack. After 2 to 7 are taken, 5 and then 7 are freed, so
// the next node gets 7 and the one after it 5.
TEST_F(SceneGraphTest, HandlesStartAtTwoAndAreReusedLastFreedFirst)
{
    // A graph of its own, so the handles do not depend on what earlier tests freed.
    SceneGraph graph;
    std::vector<int> handles;
    for (int i = 0; i < 6; ++i)
        handles.push_back(graph.addNode(new LightNode(nullptr, "", ""), nullptr));
    EXPECT_EQ(handles, (std::vector<int>{2, 3, 4, 5, 6, 7}));
    graph.removeNode(graph.resolveNodeHandle(5));
    graph.removeNode(graph.resolveNodeHandle(7));
    EXPECT_EQ(graph.resolveNodeHandle(5), nullptr);
    // 1 lies below the first handle this graph gives out and must resolve to null, as a freed
    // handle does.
    EXPECT_EQ(graph.resolveNodeHandle(1), nullptr);
    EXPECT_EQ(graph.addNode(new LightNode(nullptr, "", ""), nullptr), 7);
    EXPECT_EQ(graph.addNode(new LightNode(nullptr, "", ""), nullptr), 5);
    // A null node is refused with 0, which is therefore not usable as a handle.
    EXPECT_EQ(graph.addNode(nullptr, nullptr), 0);

    // From here on the engine's own graph is used, since the h3d calls work on that one. A stale
    // handle must give type 0 and a message.
    int light = addLight();
    h3dRemoveNode(light);
    EXPECT_EQ(h3dGetNodeType(light), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid node handle in h3dGetNodeType", 1));
}

TEST_F(SceneGraphTest, CreatingCallsCheckParentAndResources)
{
    EXPECT_EQ(h3dAddLightNode(5, "", 0, "", ""), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid handle, only RootHandle is allowedh3dAddLightNode", 1));
    H3DRes pipe = loadPipeline("<Pipeline/>");
    // The pipeline handle is valid but of the wrong type for a material. A 0 in the same place
    // would be accepted, as addLight shows.
    EXPECT_EQ(h3dAddLightNode(H3DRootNode, "", pipe, "", ""), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid resource handle in h3dAddLightNode", 1));
    // Unlike a light's material, a camera's pipeline is required, so 0 is an error here.
    EXPECT_EQ(h3dAddCameraNode(H3DRootNode, "", 0), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid resource handle in h3dAddCameraNode", 1));

    int cam = h3dAddCameraNode(H3DRootNode, "named", pipe);
    EXPECT_EQ(h3dGetNodeType(cam), H3DNodeTypes::Camera);
    // The name passed at creation is not kept: parameter 2 stays empty until h3dSetNodeParamStr
    // sets it.
    EXPECT_STREQ(h3dGetNodeParamStr(cam, 2), "");
    EXPECT_EQ(h3dGetNodeChild(cam, 0), 0);
    // The handle belongs to a living node, so this checks that rendering tests the node's type and
    // not just its existence.
    h3dRender(addLight());
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid node handle in h3dRender", 1));
}

TEST_F(SceneGraphTest, TransformsAreLazyAndReadBackAsSet)
{
    int node = addLight();
    h3dSetNodeTransform(node, 1, 2, 3, 0, 90, 0, 2, 2, 2);
    // Setting a transform marks the node and leaves the work for later. The read below has to do
    // that work first, which is why the mark is gone afterwards.
    EXPECT_TRUE(Modules::sceneGraph().resolveNodeHandle(node)->isDirty());
    float t[3], r[3], s[3];
    h3dGetNodeTransform(node, &t[0], &t[1], &t[2], &r[0], &r[1], &r[2], &s[0], &s[1], &s[2]);
    EXPECT_FALSE(Modules::sceneGraph().resolveNodeHandle(node)->isDirty());
    EXPECT_NEAR(t[0], 1, 1e-5f);
    EXPECT_NEAR(t[2], 3, 1e-5f);
    EXPECT_NEAR(r[1], 90, 1e-3f);
    EXPECT_NEAR(s[1], 2, 1e-5f);

    const float* rel = nullptr;
    const float* abs = nullptr;
    h3dGetNodeTransMats(node, &rel, &abs);
    ASSERT_NE(abs, nullptr);
    // Nodes can hang only under the root, so the relative and the absolute matrix are one and the
    // same.
    EXPECT_EQ(rel, abs);
    // The first column flips x, and the last four values hold the translation 4, 5, 6. The scale
    // read back must keep the sign: the plain length of that column would give 1 instead of -1.
    const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    h3dSetNodeTransMat(node, mirror);
    // Null output pointers are skipped, so a caller can ask for a single value.
    h3dGetNodeTransform(node, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &s[0], nullptr, nullptr);
    EXPECT_NEAR(s[0], -1, 1e-6f);
    h3dSetNodeTransMat(node, nullptr);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid pointer in h3dSetNodeTransMat", 1));
}

TEST_F(SceneGraphTest, BaseParametersAnswerOnlyTheName)
{
    int node = addLight();
    h3dSetNodeParamStr(node, 2, "sun");
    EXPECT_STREQ(h3dGetNodeParamStr(node, 2), "sun");
    // An unknown parameter answers with the smallest int or, for floats, with NaN. NaN is not
    // equal to itself, hence the isnan test.
    EXPECT_EQ(h3dGetNodeParamI(node, 9999), int(0x80000000u));
    EXPECT_TRUE(std::isnan(h3dGetNodeParamF(node, 9999, 0)));
    h3dSetNodeParamI(node, 9999, 1);
    // Popping empties the message list, so the batch is kept in a variable for the three checks.
    std::vector<Message> messages = popMessages();
    EXPECT_TRUE(hasMessage(messages, "Invalid param in h3dGetNodeParamI", 1));
    EXPECT_TRUE(hasMessage(messages, "Invalid param in h3dGetNodeParamF", 1));
    EXPECT_TRUE(hasMessage(messages, "Invalid param in h3dSetNodeParamI", 1));
}

// A filter matches a name that equals it or goes on with a dot: "car" takes "car.wheel" but not
// "cars". A leading ~ turns the answer round, an empty filter takes everything, and case counts.
TEST(SceneNodeClass, FilterMatchesNameOrDottedPrefix)
{
    struct Case
    {
        const char* filter;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"car", "car", true},    {"car", "car.wheel", true},     {"car", "cars", false},
        {"car", "mycar", false}, {"~car", "cars", true},         {"~car", "mycar", true},
        {"~car", "car", false},  {"~car", "car.wheel", false},   {"", "anything", true},
        {"Car", "car", false},   {"wheel", "wheel.front", true}, {"~wheel", "wheel.front", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SceneNode::matchesClass(c.name, c.filter), c.match) << c.filter << " / " << c.name;
}

// Each frustum of a set has one bit in a node's entry. A tag of -1 has the frustum tested for
// every node; a tag of 0 or more names an earlier frustum that must have seen the node first.
TEST_F(SceneGraphTest, VisibilityPassRecordsBitsAndSkipsDependentFrustums)
{
    int cam = addCamera();
    int front = addBox(0, 0, -10);
    int behind = addBox(0, 0, 10);
    Frustum rear;
    rear.buildBoxFrustum(Mat4(), -5, 5, -5, 5, 20, -20); // sees both boxes

    FrustumSet set;
    set.add(cameraFrustum(cam), -1);
    set.add(rear, 0);
    Modules::sceneGraph().updateVisibility(set);
    // Nodes that no frustum saw have no entry at all, which this reports as 0.
    auto bitsOf = [](int handle) {
        for (const VisibilityEntry& v : Modules::cullingIndex().getVisibility())
            if (v.entry->node->getHandle() == handle)
                return v.bits;
        return 0;
    };
    EXPECT_EQ(Modules::cullingIndex().getVisibility().size(), 1u);
    // The front box is seen by frustum 0 (bit 1) and frustum 1 (bit 2), which makes 3. The box
    // behind fails frustum 0, so the dependent rear frustum is not tried for it even though it
    // would see it.
    EXPECT_EQ(bitsOf(front), 3);
    EXPECT_EQ(bitsOf(behind), 0);

    set.tags[1] = -1; // now tested for every node
    Modules::sceneGraph().updateVisibility(set);
    EXPECT_EQ(Modules::cullingIndex().getVisibility().size(), 2u);
    // With the dependency gone, the rear frustum alone sees this box and sets bit 2.
    EXPECT_EQ(bitsOf(behind), 2);

    // A renderable added after the pass empties the list until the next pass.
    addBox(0, 0, -20);
    EXPECT_TRUE(Modules::cullingIndex().getVisibility().empty());
    // With the list emptied, a request gives an empty queue and not the nodes of the earlier pass.
    Modules::sceneGraph().getQueue(0, 1, Vec3(), 0);
    EXPECT_TRUE(queueHandles().empty());
}

TEST_F(SceneGraphTest, QueuesSortByOrderAndFilterByFlags)
{
    int cam = addCamera();
    int mid = addBox(0, 0, -20);
    int nearBox = addBox(0, 0, -5);
    int farBox = addBox(0, 0, -50);
    int hidden = addBox(1, 0, -10);
    // Flag 1 does not keep the node out of the visibility pass. It is dropped when a queue is
    // filled with 1 as the filter argument and kept when that argument is 0.
    h3dSetNodeFlags(hidden, 1, false);
    FrustumSet set;
    set.add(cameraFrustum(cam), -1);
    SceneGraph& graph = Modules::sceneGraph();
    graph.updateVisibility(set);

    graph.getQueue(0, 1, Vec3(), RenderingOrder::None);
    std::vector<int> unsorted = queueHandles();
    std::vector<int> all = {mid, nearBox, farBox};
    // Without an order the queue promises only its content, so both sides are sorted before they
    // are compared.
    std::sort(unsorted.begin(), unsorted.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(unsorted, all);
    graph.getQueue(0, 1, Vec3(), RenderingOrder::FrontToBack);
    EXPECT_EQ(queueHandles(), (std::vector<int>{nearBox, mid, farBox}));
    graph.getQueue(0, 1, Vec3(), RenderingOrder::BackToFront);
    EXPECT_EQ(queueHandles(), (std::vector<int>{farBox, mid, nearBox}));
    graph.getQueue(0, 1, Vec3(), RenderingOrder::BackToFrontPivot);
    // Ordering by pivot agrees with ordering by box here because the boxes lie well apart along z.
    EXPECT_EQ(queueHandles(), (std::vector<int>{farBox, mid, nearBox}));
    graph.getQueue(0, 0, Vec3(), RenderingOrder::FrontToBack);
    // With a filter of 0 the flagged box appears at its own distance: 5, 10, 20, 50.
    EXPECT_EQ(queueHandles(), (std::vector<int>{nearBox, hidden, mid, farBox}));

    // The same request, with the camera moved by less than 1e-6, keeps the previous queue even
    // though the scene changed.
    h3dSetNodeTransform(nearBox, 0, 0, -70, 0, 0, 0, 1, 1, 1);
    graph.getQueue(0, 0, Vec3(0.5e-6f, 0, 0), RenderingOrder::FrontToBack);
    EXPECT_EQ(queueHandles(), (std::vector<int>{nearBox, hidden, mid, farBox}));
    // A different key rebuilds it from the visibility of the last pass with the current boxes.
    graph.getQueue(0, 0, Vec3(0, 0, -100), RenderingOrder::FrontToBack);
    // Seen from z = -100, the moved box at -70 is about 30 away, the one at -50 is 50, the one at
    // -20 is 80 and the one at -10 is 90.
    EXPECT_EQ(queueHandles(), (std::vector<int>{nearBox, farBox, mid, hidden}));

    // By material: nodes without a material key sort first, then grouped by key.
    static_cast<BoxNode*>(graph.resolveNodeHandle(mid))->materialKey = 9;
    static_cast<BoxNode*>(graph.resolveNodeHandle(farBox))->materialKey = 3;
    graph.updateQueues(cameraFrustum(cam), nullptr, RenderingOrder::StateChanges, 1);
    // updateQueues does its own culling, so no pass is needed before it. The box without a key
    // leads, key 3 comes before key 9, and the filter of 1 drops the hidden box again.
    EXPECT_EQ(queueHandles(), (std::vector<int>{nearBox, farBox, mid}));
}

// Nodes the camera stands in (wheel smoke around a chase camera) are all at distance 0. Their order
// must not depend on which other nodes are queued: translucent ones blend in that order, and a node
// coming into view or hidden would change the picture of the others.
TEST_F(SceneGraphTest, EqualDistancesKeepTheirOrderWhateverElseIsQueued)
{
    int cam = addCamera();
    std::vector<int> around;
    // The offsets reach 0.39 at most, so the camera at the origin is inside all forty boxes of
    // size 4.
    for (int i = 0; i < 40; ++i)
        around.push_back(addBox(0.01f * float(i), 0, 0, 4.0f));
    std::vector<int> others;
    for (int i = 0; i < 12; ++i)
        others.push_back(addBox(float(i % 3) - 1.0f, 0, -10.0f - 3.0f * float(i)));
    SceneGraph& graph = Modules::sceneGraph();
    // Rebuilds the queue and keeps just the boxes around the camera, so that what is compared is
    // their order among themselves.
    auto aroundOrder = [&](int order) {
        graph.updateQueues(cameraFrustum(cam), nullptr, order, 1);
        std::vector<int> handles;
        for (int h : queueHandles())
            if (std::find(around.begin(), around.end(), h) != around.end())
                handles.push_back(h);
        return handles;
    };
    for (int order : {RenderingOrder::BackToFront, RenderingOrder::FrontToBack})
    {
        const std::vector<int> all = aroundOrder(order);
        ASSERT_EQ(all.size(), around.size());
        // Hides one distant box at a time and shows it again. A sort that is not stable may
        // arrange equal distances differently when the number of items changes, so ties need a
        // fixed rule of their own.
        for (size_t hide = 0; hide < others.size(); ++hide)
        {
            h3dSetNodeFlags(others[hide], 1, false);
            EXPECT_EQ(aroundOrder(order), all) << "order " << order << ", " << hide << " hidden";
            h3dSetNodeFlags(others[hide], 0, false);
        }
    }
}

TEST_F(SceneGraphTest, DirectQueueNeedsBothFrustums)
{
    int cam = addCamera();
    int left = addBox(-5, 0, -10);
    int right = addBox(5, 0, -10);
    Frustum rightHalf;
    // Covers x from 0 to 50, which holds the right box and leaves out the left one at x = -5.
    rightHalf.buildBoxFrustum(Mat4(), 0, 50, -50, 50, 0, -200);
    SceneGraph& graph = Modules::sceneGraph();
    graph.updateQueues(cameraFrustum(cam), nullptr, RenderingOrder::FrontToBack, 0);
    std::vector<int> both = queueHandles();
    std::vector<int> expected = {left, right};
    // The two boxes mirror each other at x = -5 and 5 and are equally far away, so this check does
    // not rely on which comes first.
    std::sort(both.begin(), both.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(both, expected);
    // Given a second frustum, a node must be in both to be queued. Null means that the first one
    // decides alone.
    graph.updateQueues(cameraFrustum(cam), &rightHalf, RenderingOrder::None, 0);
    EXPECT_EQ(queueHandles(), (std::vector<int>{right}));

    // A direct fill (a shadow pass) between two identical frustum requests: the second request
    // must not be answered with the shadow pass's queue.
    FrustumSet set;
    set.add(cameraFrustum(cam), -1);
    graph.updateVisibility(set);
    auto sortedQueue = [this]() {
        std::vector<int> handles = queueHandles();
        std::sort(handles.begin(), handles.end());
        return handles;
    };
    graph.getQueue(0, 0, Vec3(), RenderingOrder::None);
    EXPECT_EQ(sortedQueue(), expected);
    graph.updateQueues(rightHalf, nullptr, RenderingOrder::None, 0);
    // This has the same key as the request before the direct fill, but the queue now holds the
    // right box alone. It must be built again from the visibility pass, which the direct fill has
    // to leave intact.
    graph.getQueue(0, 0, Vec3(), RenderingOrder::None);
    EXPECT_EQ(sortedQueue(), expected);
}

TEST_F(SceneGraphTest, CullingIndexReusesFreedSlots)
{
    CullingIndex& index = Modules::cullingIndex();
    int a = addBox(0, 0, 0);
    int b = addBox(0, 0, 0);
    // The count includes freed slots, so it must be the same after one box is removed and another
    // takes its place.
    size_t entries = index.getRenderables().size();
    h3dRemoveNode(a);
    // Neither 0 nor a number past the end names an entry to free. Both calls must leave the index
    // as it is.
    index.removeNode(0);
    index.removeNode(int(entries) + 5);
    addBox(0, 0, 0);
    EXPECT_EQ(index.getRenderables().size(), entries);
    h3dRemoveNode(b);
}

TEST_F(SceneGraphTest, CameraProjectionAndParameters)
{
    H3DRes pipe = loadPipeline("<Pipeline/>");
    int cam = h3dAddCameraNode(H3DRootNode, "", pipe);
    float proj[16];
    h3dGetCameraProjMat(cam, proj);
    // 45 degrees vertically at 4:3, near 0.1, far 1000.
    EXPECT_NEAR(proj[5], 1.0f / std::tan(22.5f * 3.14159265f / 180.0f), 1e-4f);
    EXPECT_NEAR(proj[0], proj[5] * 0.75f, 1e-4f);
    // Depth runs from -1 to 1 as in OpenGL: element 10 comes to about -1.0002 and element 14 to
    // about -0.20002.
    EXPECT_NEAR(proj[10], -(1000.0f + 0.1f) / (1000.0f - 0.1f), 1e-5f);
    EXPECT_NEAR(proj[14], -2.0f * 1000.0f * 0.1f / (1000.0f - 0.1f), 1e-5f);
    EXPECT_EQ(h3dGetNodeParamI(cam, 610), 320);
    EXPECT_EQ(h3dGetNodeParamI(cam, 611), 240);
    EXPECT_EQ(h3dGetNodeParamI(cam, 600), pipe);

    // Only 1 switches this parameter on; 2 is read back as 0.
    h3dSetNodeParamI(cam, 612, 2);
    EXPECT_EQ(h3dGetNodeParamI(cam, 612), 0);
    h3dSetNodeParamI(cam, 612, 1);
    h3dGetCameraProjMat(cam, proj);
    // In a perspective matrix element 11 is -1 and element 15 is 0, which divides by depth. With 0
    // and 1 here, w stays 1 and the projection is parallel.
    EXPECT_EQ(proj[11], 0.0f);
    EXPECT_EQ(proj[15], 1.0f);

    // Four refused calls: no pipeline, a pipeline where a texture is wanted, a component out of
    // range and a null pointer. A refused set must leave the old value, as the last two checks
    // confirm.
    h3dSetNodeParamI(cam, 600, 0);
    h3dSetNodeParamI(cam, 601, pipe);
    h3dGetNodeParamF(cam, 614, 6);
    h3dGetCameraProjMat(cam, nullptr);
    std::vector<Message> messages = popMessages();
    EXPECT_TRUE(hasMessage(messages, "Invalid handle in h3dSetNodeParamI for H3DCamera::PipeResI", 1));
    EXPECT_TRUE(hasMessage(messages, "Invalid 2D texture resource in h3dSetNodeParamI for H3DCamera::OutTexResI", 1));
    EXPECT_TRUE(hasMessage(messages, "Invalid param in h3dGetNodeParamF", 1));
    EXPECT_TRUE(hasMessage(messages, "Invalid pointer in h3dGetCameraProjMat", 1));
    EXPECT_EQ(h3dGetNodeParamI(cam, 600), pipe);
    EXPECT_EQ(h3dGetNodeParamI(cam, 601), 0);
}

TEST_F(SceneGraphTest, NearPlaneOffsetWidensCullingButNotTheProjection)
{
    int cam = addCamera();
    float before[16], after[16];
    h3dGetCameraProjMat(cam, before);
    // Between the viewer and the near plane at distance 1.
    BoundingBox box;
    box.min = Vec3(-0.1f, -0.1f, -0.7f);
    box.max = Vec3(0.1f, 0.1f, -0.5f);
    // True means the box is outside. It ends at distance 0.7, short of the near plane.
    EXPECT_TRUE(cameraFrustum(cam).cullBox(box));
    h3dSetNodeParamF(cam, 614, 4, 1.0f);
    EXPECT_EQ(h3dGetNodeParamF(cam, 614, 4), 1.0f);
    EXPECT_FALSE(cameraFrustum(cam).cullBox(box));
    h3dGetCameraProjMat(cam, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], before[i]) << i;
}

TEST_F(SceneGraphTest, LightVolumesFollowConeRadiusAndBoxSettings)
{
    int light = addLight();
    LightNode& node = *static_cast<LightNode*>(Modules::sceneGraph().resolveNodeHandle(light));
    h3dSetNodeParamF(light, 501, 0, 10);
    // Just the y component is set. The other two are left as they are and count as 10 in the box
    // case.
    h3dSetNodeParamF(light, 502, 1, 20);
    EXPECT_EQ(h3dGetNodeParamF(light, 501, 0), 10.0f);
    EXPECT_EQ(h3dGetNodeParamF(light, 502, 1), 20.0f);

    struct Case
    {
        float cone;
        int box;
        Vec3 inside, outside;
    };
    // At distance 5 a cone of 60 degrees is 5 * tan(30) = 2.9 wide to each side, so the point at y
    // = 4 is outside. The points at 9.9 and 10.5 lie on either side of the far plane.
    const Case cases[] = {
        // A spot light of 60 degrees looking down -z, near 0.1, far 10.
        {60, 0, {0, 0, -9.9f}, {0, 0, -10.5f}},
        {60, 0, {0, 0, -5}, {0, 4, -5}},
        // Cone 0 or 360: a cube of half-size 10.
        {0, 0, {9.5f, -9.5f, 9.5f}, {10.5f, 0, 0}},
        {360, 0, {-9.5f, 9.5f, -9.5f}, {0, 0, 10.5f}},
        // Box volume (10, 20, 10): x and z in [-10, 10], y in [-20, 0].
        {60, 1, {9, -19, 9}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        h3dSetNodeParamF(light, 503, 0, c.cone);
        h3dSetNodeParamI(light, 512, c.box);
        // The volume is rebuilt by the update, so without it each case would be tested against the
        // one before.
        Modules::sceneGraph().updateNodes();
        // A sphere of radius 0 makes this a test of a single point.
        EXPECT_FALSE(node.getFrustum().cullSphere(c.inside, 0)) << c.cone << " " << c.box;
        EXPECT_TRUE(node.getFrustum().cullSphere(c.outside, 0)) << c.cone << " " << c.box;
    }

    h3dSetNodeParamI(light, 506, 5);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid value in h3dSetNodeParamI for H3DLight::ShadowMapCountI", 1));
    // The refused 5 leaves the value at 0, while 4 is accepted below.
    EXPECT_EQ(h3dGetNodeParamI(light, 506), 0);
    h3dSetNodeParamI(light, 506, 4);
    EXPECT_EQ(h3dGetNodeParamI(light, 506), 4);
    h3dSetNodeParamStr(light, 509, "AMBIENT");
    EXPECT_STREQ(h3dGetNodeParamStr(light, 509), "AMBIENT");
    // The two context names are separate: changing 509 leaves 510 as addLight set it.
    EXPECT_STREQ(h3dGetNodeParamStr(light, 510), "SHADOWMAP");
    h3dSetNodeParamF(light, 504, 3, 1);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid param in h3dSetNodeParamF", 1));
}

TEST_F(SceneGraphTest, LightQueueAndScreenRectangle)
{
    int cam = addCamera();
    int seen = addLight();
    int away = addLight();
    int inactive = addLight();
    h3dSetNodeParamF(seen, 501, 0, 2);
    h3dSetNodeTransform(seen, 0, 0, -10, 0, 0, 0, 1, 1, 1);
    h3dSetNodeParamF(away, 501, 0, 2);
    h3dSetNodeTransform(away, 0, 0, 50, 0, 0, 0, 1, 1, 1);
    // This light is not moved out of view like the one above; its flag 8 is what keeps it out of
    // the queue.
    h3dSetNodeFlags(inactive, 8, false);
    Modules::sceneGraph().updateLightQueue(cameraFrustum(cam), 9);
    // A reference to the index's own list, so the last check sees the effect of the removal
    // without fetching it again.
    std::vector<LightQueueEntry>& queue = Modules::cullingIndex().getLightQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].light->getHandle(), seen);
    EXPECT_EQ(queue[0].frustumIndex, -1);

    CameraNode& camera = *static_cast<CameraNode*>(Modules::sceneGraph().resolveNodeHandle(cam));
    // Projection times view takes world positions to clip space. The camera does not move in this
    // test, so the matrix stays good for the second light too.
    Mat4 viewProj = Mat4::multiply(camera.getProjMat(), camera.getViewMat());
    float x, y, w, h;
    queue[0].light->calcScreenRect(viewProj, x, y, w, h);
    // The rectangle is given in fractions of the screen. This light is straight ahead, so its
    // rectangle lies around 0.5.
    EXPECT_GT(x, 0.3f);
    EXPECT_LT(x + w, 0.7f);
    EXPECT_GT(w, 0.0f);
    // A light whose volume reaches behind the camera covers the whole screen.
    h3dSetNodeTransform(away, 0, 0, 1, 0, 0, 0, 1, 1, 1);
    // Needed because calcScreenRect is called on the node directly, with no h3d read or queue fill
    // to update it. With radius 2 at z = 1, the light reaches from -1 to 3 and so past the camera.
    Modules::sceneGraph().updateNodes();
    static_cast<LightNode*>(Modules::sceneGraph().resolveNodeHandle(away))->calcScreenRect(viewProj, x, y, w, h);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(w, 1.0f);
    EXPECT_EQ(h, 1.0f);

    // Removing a light empties the light queue, so no pointer to it survives.
    h3dRemoveNode(seen);
    EXPECT_TRUE(queue.empty());
}
