#pragma once

#include "engine/platform/shell/CCDirector.h"

namespace cocos2d
{

// Screen orientations, as the acceleration remap and the caret rectangle use them.
struct eOrientation
{
    enum Enum
    {
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeRight = 3,
        LandscapeLeft = 4,
    };
};

// Hands accelerometer samples, turned into the screen's frame, to one receiver (the director).
// This desktop has no accelerometer source, and the launch switches it off; samples only arrive
// through didAccelerate. Main thread only.
class AccelerometerDispatcher
{
public:
    static AccelerometerDispatcher* sharedAccelerometerDispatcher();

    // Null stops the samples.
    void addDelegate(CCAccelerometerDelegate* receiver) { mDelegate = receiver; }
    CCAccelerometerDelegate* getDelegate() const { return mDelegate; }
    // The platform's update interval; nothing to set on this desktop.
    void setAccelerometerInterval(float seconds) { mInterval = seconds; }

    // One platform sample, remapped by the screen orientation, then passed to the receiver.
    void didAccelerate(const CCAcceleration& sample, int orientation);
    const CCAcceleration& getAcceleration() const { return mAcceleration; }

private:
    CCAccelerometerDelegate* mDelegate = nullptr;
    CCAcceleration mAcceleration;
    float mInterval = 0.0f;
};

} // namespace cocos2d
