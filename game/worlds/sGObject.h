#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSmartPtr.h"

#include <memory>
#include <string>

namespace Tesk
{
class cRenderNodeModel;
}

// One model of the farm that rewards add and remove: found by the file name it was made from. A new
// building rises out of the ground: it grows from nothing with its foot fixed, overshoots a little
// and settles, then tells its listeners. Main thread only.
struct sGObject : public Tesk::cSmartPtrBase
{
    using tFinishedEvent = Tesk::cEvent<fastdelegate::FastDelegate1<sGObject*>>;

    // A rise moves in steps of at most this many seconds.
    static constexpr float kRiseStep = 0.01f;

    sGObject(std::string modelName, std::unique_ptr<Tesk::cRenderNodeModel> modelNode);
    ~sGObject() override;

    // Flat on the ground (scale 0 in y), rising.
    void startRise();
    // One frame of the rise in substeps of at most kRiseStep; when it has settled the rise ends, the
    // finished event fires and the model stands at its full height.
    void updateRise(float dt);
    void fireFinished();

    std::string name;
    tFinishedEvent finished;
    std::unique_ptr<Tesk::cRenderNodeModel> node;
    bool rising = false;
    // The model's lowest point when above 0: the foot stays there while the model grows.
    float height = 0.0f;
    float progress = 0.0f;
    float velocity = 0.0f;

private:
    void applyRise();
};
