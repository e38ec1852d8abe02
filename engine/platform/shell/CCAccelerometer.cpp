/*
 * Turns each accelerometer sample into the screen's frame and hands it to the one registered
 * receiver; with none registered, the sample is dropped and the last stored one stays.
 */
#include "engine/platform/shell/CCAccelerometer.h"

namespace cocos2d
{

AccelerometerDispatcher* AccelerometerDispatcher::sharedAccelerometerDispatcher()
{
    static AccelerometerDispatcher instance;
    return &instance;
}

void AccelerometerDispatcher::didAccelerate(const CCAcceleration& sample, int orientation)
{
    if (!mDelegate)
        return;
    mAcceleration = sample;
    switch (orientation)
    {
    case eOrientation::PortraitUpsideDown:
        mAcceleration.x = -sample.y;
        mAcceleration.y = -sample.x;
        break;
    case eOrientation::LandscapeRight:
        // Reads the untouched sample, because x and y trade places: x 0.5, y -1 becomes x 1, y
        // 0.5.
        mAcceleration.x = -sample.y;
        mAcceleration.y = sample.x;
        break;
    case eOrientation::LandscapeLeft:
        mAcceleration.x = sample.y;
        mAcceleration.y = -sample.x;
        break;
    default:
        break;
    }
    mDelegate->onAcceleration(mAcceleration);
}

} // namespace cocos2d
