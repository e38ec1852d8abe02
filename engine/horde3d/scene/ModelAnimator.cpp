/*
 * Turns up to sixteen animation stages into one relative transform per node. Setup binds a stage
 * to an animation, mapNode finds the track that drives each node, and rebuildOrder fixes the
 * sequence in which stages are blended. animate() then samples the tracks at each stage's time,
 * blends the poses and writes the result straight into the node. The _dirty flag links the two
 * halves: mapping and parameter changes set it, a finished pass clears it. Nodes without a usable
 * track keep the transform they have.
 */
#include "engine/horde3d/scene/ModelAnimator.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"

#include <algorithm>
#include <cmath>

namespace Horde3D
{

namespace
{

struct Pose
{
    Quat rot;
    float trans[3];
    float scale[3];
};

// Frame index of a time: truncated, then wrapped into the track. Negative and non-finite times
// are not meaningful; they are folded into the track rather than indexing outside it.
uint32_t frameIndex(float time, size_t frameCount)
{
    // With 10 frames, 12.7 truncates to 12 and wraps to 2, while -1.5 truncates to -1 and becomes
    // 9. frameCount must not be zero; animate() rules out empty tracks before it gets here.
    double t = std::isfinite(time) ? std::trunc(double(time)) : 0.0;
    double k = std::fmod(t, double(frameCount));
    if (k < 0)
        k += double(frameCount);
    return uint32_t(k);
}

// Fast mode returns the stored frame k0; otherwise the pose is interpolated towards its successor.
// The track must hold at least one frame. In a track of ten frames, time 3.25 gives a pose a
// quarter of the way from frame 3 to frame 4.
Pose sample(const AnimEntity& entity, float time, bool fast)
{
    const size_t count = entity.frames.size();
    uint32_t k0 = frameIndex(time, count);
    const AnimFrameBaked& a = entity.frames[k0];
    Pose p;
    p.rot = a.rotation;
    std::copy(std::begin(a.translation), std::end(a.translation), p.trans);
    std::copy(std::begin(a.scale), std::end(a.scale), p.scale);
    if (fast)
        return p;
    // The last frame does not wrap to the first.
    uint32_t k1 = count == 1 ? 0 : std::min<uint32_t>(k0 + 1, uint32_t(count - 1));
    const AnimFrameBaked& b = entity.frames[k1];
    float f = std::isfinite(time) ? time - std::trunc(time) : 0.0f;
    p.rot = Quat::nlerp(a.rotation, b.rotation, f);
    for (int i = 0; i < 3; ++i)
    {
        p.trans[i] = a.translation[i] + (b.translation[i] - a.translation[i]) * f;
        p.scale[i] = a.scale[i] + (b.scale[i] - a.scale[i]) * f;
    }
    return p;
}

} // namespace

void ModelAnimator::addNode(IAnimatableNode* node)
{
    NodeEntry entry;
    entry.node = node;
    std::fill(std::begin(entry.entities), std::end(entry.entities), nullptr);
    _nodes.push_back(entry);
    for (int s = 0; s < MaxStages; ++s)
        mapNode(_nodes.size() - 1, s);
}

// Finds the track for one node and stage. With a start node hash set, the node itself or one of
// its mesh or joint ancestors has to carry that name; otherwise the entry stays null and the stage
// leaves the node alone. A zero hash turns this filter off.
void ModelAnimator::mapNode(size_t nodeIndex, int stage)
{
    if (nodeIndex >= _nodes.size() || stage < 0 || stage >= MaxStages)
        return;
    _dirty = true;
    NodeEntry& entry = _nodes[nodeIndex];
    const Stage& st = _stages[stage];
    entry.entities[stage] = nullptr;
    if (!st.anim)
        return;
    if (st.startNodeHash != 0)
    {
        bool below = false;
        for (IAnimatableNode* n = entry.node; n != nullptr && !below; n = n->getANParent())
            below = animationNameHash(n->getANName().c_str()) == st.startNodeHash;
        if (!below)
            return;
    }
    entry.entities[stage] = st.anim->findEntityByHash(animationNameHash(entry.node->getANName().c_str()));
}

bool ModelAnimator::setupStage(int stage, AnimationResource* anim, int layer, const std::string& startNode,
                               bool additive)
{
    if (stage < 0 || stage >= MaxStages)
    {
        reportApiError("Invalid stage in h3dSetupModelAnimStage");
        return false;
    }
    Stage& st = _stages[stage];
    st.anim = anim;
    st.layer = layer;
    st.startNodeHash = animationNameHash(startNode.c_str());
    st.additive = additive;
    for (size_t i = 0; i < _nodes.size(); ++i)
        mapNode(i, stage);
    rebuildOrder();
    // A fresh stage starts at time 0 with full weight. A null animation empties the stage, and
    // this call then returns false.
    return setStageParams(stage, 0.0f, 1.0f);
}

bool ModelAnimator::setStageParams(int stage, float time, float weight)
{
    if (stage < 0 || stage >= MaxStages)
    {
        reportApiError("Invalid stage in h3dSetModelAnimParams");
        return false;
    }
    Stage& st = _stages[stage];
    if (!st.anim)
        return false;
    st.time = time;
    st.weight = weight;
    _dirty = true;
    return true;
}

void ModelAnimator::rebuildOrder()
{
    _order.clear();
    for (int s = 0; s < MaxStages; ++s)
    {
        if (!_stages[s].anim || _stages[s].additive)
            continue;
        // Inserting before the first stage of an equal or lower layer sorts layers from high to
        // low and puts later stages first within a layer. Stages 0, 1 and 2 with layers 0, 1 and 1
        // give the order 2, 1, 0.
        auto it =
            std::find_if(_order.begin(), _order.end(), [&](int o) { return _stages[o].layer <= _stages[s].layer; });
        _order.insert(it, s);
    }
    for (int s = 0; s < MaxStages; ++s)
        if (_stages[s].anim && _stages[s].additive)
            _order.push_back(s);
}

bool ModelAnimator::animate()
{
    if (!_dirty || _order.empty())
        return false;
    const bool fast = Modules::options().fastAnimation;
    const bool timed = Modules::options().gatherTimeStats;
    StatTimer* timer = Modules::stats().getTimer(H3DStats::AnimationTime);
    if (timed && timer != nullptr)
        timer->start();

    for (NodeEntry& entry : _nodes)
    {
        // A single stage in fast mode needs no blending, so the frame's baked matrix is copied and
        // the pose arithmetic is skipped.
        if (fast && _order.size() == 1)
        {
            const Stage& st = _stages[_order[0]];
            const AnimEntity* entity = entry.entities[_order[0]];
            if (entity != nullptr && !entity->frames.empty())
                entry.node->getANRelTransRef() = entity->frames[frameIndex(st.time, entity->frames.size())].bakedTransf;
            continue;
        }

        Pose acc;
        bool accumulated = false;
        float remaining = 1.0f, layerSum = 0.0f;
        for (size_t i = 0; i < _order.size(); ++i)
        {
            const int s = _order[i];
            const Stage& st = _stages[s];
            if (i == 0 || st.layer != _stages[_order[i - 1]].layer)
            {
                // A new layer gets what the layers before it left over. If the top layer's weights
                // sum to 0.25, the next one works with 0.75; a sum of 1 or more leaves nothing.
                remaining *= 1.0f - std::min(layerSum, 1.0f);
                layerSum = 0.0f;
                for (size_t j = i; j < _order.size() && _stages[_order[j]].layer == st.layer; ++j)
                    layerSum += _stages[_order[j]].weight;
            }
            const AnimEntity* entity = entry.entities[s];
            if (layerSum < 1e-6f || entity == nullptr || entity->frames.empty())
                continue;
            Pose p = sample(*entity, st.time, fast);
            if (!st.additive)
            {
                // The first usable pose is taken whole, whatever its weight; later ones pull it
                // towards themselves. Two stages of weight 1 in one layer thus blend with 1 / 2 =
                // 0.5.
                if (!accumulated)
                {
                    acc = p;
                }
                else
                {
                    float w = remaining * (st.weight / layerSum);
                    acc.rot = Quat::nlerp(acc.rot, p.rot, w);
                    for (int c = 0; c < 3; ++c)
                    {
                        acc.trans[c] += (p.trans[c] - acc.trans[c]) * w;
                        acc.scale[c] += (p.scale[c] - acc.scale[c]) * w;
                    }
                }
            }
            else
            {
                if (!accumulated)
                    continue; // an additive stage needs a pose to add to
                float w = st.weight;
                const AnimFrameBaked& base = entity->frames[0];
                // The offset is the sampled rotation relative to the track's first frame, so an
                // additive track resting on frame 0 adds no rotation.
                Quat diff = Quat::multiply(Quat::inverse(base.rotation), p.rot);
                acc.rot = Quat::nlerp(acc.rot, Quat::multiply(acc.rot, diff), w);
                for (int c = 0; c < 3; ++c)
                {
                    acc.trans[c] += w * (p.trans[c] - base.translation[c]);
                    // A zero base scale has no ratio; that axis keeps its scale.
                    if (base.scale[c] != 0.0f)
                        acc.scale[c] += w * (p.scale[c] / base.scale[c] * acc.scale[c] - acc.scale[c]);
                }
            }
            accumulated = true;
        }
        if (accumulated)
        {
            Mat4 rs =
                Mat4::multiplyAffine(Mat4::fromQuat(acc.rot), Mat4::scale(acc.scale[0], acc.scale[1], acc.scale[2]));
            entry.node->getANRelTransRef() =
                Mat4::multiplyAffine(Mat4::translation(acc.trans[0], acc.trans[1], acc.trans[2]), rs);
        }
    }

    if (timed && timer != nullptr)
        timer->stop();
    _dirty = false;
    return true;
}

} // namespace Horde3D
