/*
 * Animates a model growing out of the ground as a damped spring. startRise resets the state,
 * updateRise steps it until it settles and reports the end, and applyRise writes each step to the
 * model.
 */
#include "game/worlds/sGObject.h"

#include "engine/render/cRenderNode.h"

#include <algorithm>
#include <cmath>

sGObject::sGObject(std::string modelName, std::unique_ptr<Tesk::cRenderNodeModel> modelNode)
    : name(std::move(modelName)), node(std::move(modelNode))
{}

sGObject::~sGObject() = default;

void sGObject::startRise()
{
    rising = true;
    height = 0.0f;
    if (node)
    {
        node->setTransform(0, 0, 0, 0, 0, 0, 1, 0, 1);
        float box[6] = {};
        node->getLocalAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
        const float minY = box[1];
        height = std::max(minY, 0.0f);
    }
    progress = 0.0f;
    velocity = 1.0f;
}

void sGObject::updateRise(float dt)
{
    // Written as a negation so that a NaN time step is rejected too.
    if (!rising || !node || !(dt > 0.0f))
        return;
    // Fixed small steps keep the spring the same at any frame rate.
    const int steps = int(std::ceil(dt / kRiseStep));
    // A frame of 0.016 s becomes two steps of 0.008 s.
    const float h = dt / float(steps);
    const float damping = std::min(6.0f * h, 0.8f);
    for (int i = 0; i < steps && rising; ++i)
    {
        velocity += (1.0f - progress) * 0.7f;
        velocity -= damping * velocity;
        progress += h * velocity;
        if (std::fabs(velocity) < 0.03f && std::fabs(progress - 1.0f) < 0.005f)
        {
            // Cleared before the event fires, so a listener's call to startRise is not
            // overwritten.
            rising = false;
            fireFinished();
            // A listener may have started it again.
            if (!rising)
                progress = 1.0f;
        }
        applyRise();
    }
}

void sGObject::fireFinished()
{
    finished.fire(this);
}

// The lift makes up for the squash: with the foot at 2 and progress 0.25, 0.5 + 1.5 is again 2.
void sGObject::applyRise()
{
    // A listener may have taken the model away.
    if (node)
        node->setTransform(0, height * (1.0f - progress), 0, 0, 0, 0, 1, progress, 1);
}
