#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// A track's jumps seen as a point thrown off the profile (height along +z, any callable float(float)
// such as the race's ground height or a heightfield): where the ground falls away, and how hard a
// throw comes down. Shared by the scripted race driver, which plans its speed with it, and the
// track checks, which ask it whether every lip can be landed.
namespace testing_support
{

constexpr float kLipDrop = 0.8f;      // m per m of track: steeper than any hill or ramp
constexpr float kHardLanding = 10.0f; // m/s into the ground: harder wrecks or scrapes the chassis

// Whether the ground falls away at z: a lip (more than kLipDrop within the next metre).
template <class Height> bool isLip(const Height& ground, float z)
{
    return ground(z) - ground(z + 1.0f) > kLipDrop;
}

// The profile's angle just behind z (radians, up positive): the direction a car leaves z in.
template <class Height> float launchAngle(const Height& ground, float z)
{
    return std::atan2(ground(z) - ground(z - 1.0f), 1.0f);
}

// Speed into the ground (along its normal) of a point thrown from height y0 at z0 at the given
// angle and speed under the given gravity (m/s^2, positive); 0 when it stays within a tenth of a
// second of the ground, a huge value when it never comes down within 6 s.
template <class Height>
float landingImpact(const Height& ground, float z0, float y0, float angle, float speed, float gravity)
{
    const float vz = speed * std::cos(angle);
    const float vy0 = speed * std::sin(angle);
    for (float t = 0.02f; t < 6.0f; t += 0.02f)
    {
        const float z = z0 + vz * t;
        const float y = y0 + vy0 * t - 0.5f * gravity * t * t;
        if (y > ground(z))
            continue;
        if (t < 0.1f)
            return 0.0f;
        const float slope = ground(z + 0.5f) - ground(z - 0.5f);
        const float vy = vy0 - gravity * t;
        return (vz * slope - vy) / std::sqrt(1.0f + slope * slope);
    }
    return 1e9f;
}

// One lip of a track and how it lands: the widest band of launch speeds (0.25 m/s apart, up to
// 40 m/s) that come down at most kHardLanding, the softest landing of all, and a slow roll off it.
struct sLip
{
    float z = 0;           // the top of the lip
    float drop = 0;        // m the ground falls within the metre past it
    bool landable = false; // some launch speed comes down soft
    float bandLow = 0;     // the widest soft band of launch speeds, m/s
    float bandHigh = 0;
    float softest = 1e9f; // m/s into the ground at the best launch speed
    float softestAt = 0;  // that speed
    float rollOff = 0;    // m/s into the ground rolling off at kRollOffSpeed
    float bandWidth() const { return bandHigh - bandLow; }
};
constexpr float kRollOffSpeed = 3.0f;

// Every lip of a profile from 0 to length (0.5 m apart, each run of lip points one lip at its
// highest point).
template <class Height> std::vector<sLip> findLips(const Height& ground, float length, float gravity)
{
    std::vector<sLip> lips;
    for (float z = 1.0f; z + 1.0f < length; z += 0.5f)
    {
        if (!isLip(ground, z))
            continue;
        float top = z;
        for (; z + 1.0f < length && isLip(ground, z); z += 0.5f)
            if (ground(z) > ground(top))
                top = z;
        sLip lip;
        lip.z = top;
        lip.drop = ground(top) - ground(top + 1.0f);
        const float angle = launchAngle(ground, top);
        // A car is no point: one that meets the face of the drop slides down it and lands at its
        // foot, so the throw lands on the ground past the face, or on the foot's level before it.
        const float foot = ground(top + 1.0f), y0 = ground(top);
        const auto landing = [&](float z) { return z < top + 1.0f ? foot : ground(z); };
        float runLow = 0;
        bool inBand = false;
        for (float v = 0.25f; v <= 40.0f; v += 0.25f)
        {
            const float impact = landingImpact(landing, top, y0, angle, v, gravity);
            if (impact < lip.softest)
            {
                lip.softest = impact;
                lip.softestAt = v;
            }
            const bool soft = impact <= kHardLanding;
            if (soft && !inBand)
                runLow = v;
            if (soft && (!lip.landable || v - runLow > lip.bandWidth()))
            {
                lip.bandLow = runLow;
                lip.bandHigh = v;
                lip.landable = true;
            }
            inBand = soft;
        }
        lip.rollOff = landingImpact(landing, top, y0, angle, kRollOffSpeed, gravity);
        lips.push_back(lip);
    }
    return lips;
}

} // namespace testing_support
