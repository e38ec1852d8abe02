/*
 * Reads a line-based track description and turns it into evenly spaced heights, ground ids per
 * segment and a list of placements. The parser keeps a cursor, a distance and a height, and each
 * profile command lays a piece there and moves the cursor to that piece's end. Once all lines are
 * read, the pieces are sampled into heights, and then the ground ids and placement distances are
 * worked out against the finished track. The first error stops parsing, and the caller's track is
 * assigned only on success. placementRotation stands apart and turns a placement's angles into a
 * quaternion.
 */
#include "tools/lvl_writer/TrackSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace tools
{

namespace
{

const float kPi = 3.14159265358979f;
// Longer tracks would not load (the heightmap's own limit).
const float kMaxTrackLength = 65536.0f;

// Eases from 0 to 1 for u in [0, 1] with zero slope at both ends; u = 0.25 gives 0.15625. It does
// not clamp, so callers keep u in range.
float smoothstep(float u)
{
    return u * u * (3.0f - 2.0f * u);
}

// A piece of profile laid from the end of the previous one: its length and its height over it,
// relative to the height it starts at.
struct sPiece
{
    float length = 0.0f;
    // Called with distances from 0 to length, measured from the piece's own start.
    std::function<float(float)> offset;
};

// Repeatable numbers in [-1, 1] for noise knots: the description's seed gives the same track on
// every machine, whatever the C library's generator does.
class cKnots
{
public:
    // The added 1 gives seed 0 a state of 1; a xorshift state of 0 would stay 0 for good.
    explicit cKnots(uint32_t seed) : mState(seed * 2654435761u + 1u) {}
    float next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        // The remainder runs from 0 to 20000, which maps to steps of 0.0001. Seed 0 first reaches
        // state 270369, remainder 10356, and so returns about 0.0356.
        return float(mState % 20001u) / 10000.0f - 1.0f;
    }

private:
    uint32_t mState;
};

// Monotone cubic through the points (Fritsch-Carlson): no overshoot between control points, so a
// plateau stays level and a climb never dips.
std::function<float(float)> monotoneCurve(std::vector<std::pair<float, float>> points)
{
    const size_t n = points.size();
    std::vector<float> slopes(n, 0.0f), delta(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        delta[i] = (points[i + 1].second - points[i].second) / (points[i + 1].first - points[i].first);
    // Where the gradient changes sign or is zero on one side, the point is a peak, a dip or the
    // edge of a plateau, and a zero slope keeps the curve from passing it.
    for (size_t i = 1; i + 1 < n; ++i)
        slopes[i] = delta[i - 1] * delta[i] <= 0.0f ? 0.0f : (delta[i - 1] + delta[i]) / 2.0f;
    if (n >= 2)
    {
        slopes[0] = delta[0];
        slopes[n - 1] = delta[n - 2];
    }
    for (size_t i = 0; i + 1 < n; ++i)
    {
        if (delta[i] == 0.0f)
        {
            slopes[i] = slopes[i + 1] = 0.0f;
            continue;
        }
        // Limits the end slopes to a circle of radius 3 in units of the segment's gradient. With
        // gradients 1 then 9 the middle slope starts at 5, so a = 1, b = 5, r = 26 and t is about
        // 0.588, which cuts the middle slope to about 2.94. The next segment then starts from that
        // reduced value, and since t is below 1 a later pass can only shrink it further.
        const float a = slopes[i] / delta[i], b = slopes[i + 1] / delta[i];
        const float r = a * a + b * b;
        if (r > 9.0f)
        {
            const float t = 3.0f / std::sqrt(r);
            slopes[i] = t * a * delta[i];
            slopes[i + 1] = t * b * delta[i];
        }
    }
    // The closure owns its points and slopes, so it outlives this call. Distances outside the
    // points hold the first or last height through the clamp on t.
    return [points = std::move(points), slopes](float d) {
        size_t i = 0;
        while (i + 2 < points.size() && d > points[i + 1].first)
            ++i;
        const float h = points[i + 1].first - points[i].first;
        const float t = std::clamp((d - points[i].first) / h, 0.0f, 1.0f);
        const float t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * points[i].second + (t3 - 2 * t2 + t) * h * slopes[i] +
               (-2 * t3 + 3 * t2) * points[i + 1].second + (t3 - t2) * h * slopes[i + 1];
    };
}

// Good for one parse only: the lines, cursor, pieces and track build up in the members and are not
// reset.
class cParser
{
public:
    bool parse(const std::string& text, sTrackSource& out, std::string& error);

private:
    // Returns false so that a caller can record the message and leave in one statement. The line
    // number is whatever mLine holds at that moment.
    bool fail(const std::string& what)
    {
        mError = "line " + std::to_string(mLine) + ": " + what;
        return false;
    }
    // The next word as a number; fails naming what it should be.
    bool number(std::istringstream& in, const char* what, float& value);
    bool positive(std::istringstream& in, const char* what, float& value);
    bool command(const std::string& word, std::istringstream& in);
    bool readPoints(std::istringstream& in);
    bool readPlacement(std::istringstream& in);
    void addPiece(float length, std::function<float(float)> offset);
    float heightAt(float distance) const;

    std::vector<std::string> mLines;
    // Index of the next unread line, shared by parse and readPoints so that a points block can
    // consume its own lines. mLine is the same position counted from 1, for messages.
    size_t mNext = 0;
    int mLine = 0;
    std::string mError;
    sTrackSource mTrack;
    float mStartHeight = 0.0f;
    // End of the profile laid so far, as distance and height; the next piece starts here.
    float mCursor = 0.0f;
    float mCursorHeight = 0.0f;
    std::vector<std::pair<float, sPiece>> mPieces; // start distance, piece
    // Runs parallel to mPieces, with one entry per piece, so both must grow together in addPiece.
    std::vector<float> mPieceStartHeights;
    // Negative means no length was declared; a declared one has to be above 0.
    float mDeclaredLength = -1.0f;
    // Ground id by the distance it starts at. The map keeps the distances sorted, which the fill
    // loop in parse relies on, and a second id for the same distance replaces the first.
    std::map<float, int32_t> mGroundFrom;
    bool mStarted = false;
};

// The whole word must be a finite number, so 12m, inf and nan are refused, as is a value too large
// for a float.
bool cParser::number(std::istringstream& in, const char* what, float& value)
{
    std::string word;
    if (!(in >> word))
        return fail(std::string("missing ") + what);
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0' || !std::isfinite(value))
        return fail(std::string("bad ") + what + " '" + word + "'");
    return true;
}

bool cParser::positive(std::istringstream& in, const char* what, float& value)
{
    if (!number(in, what, value))
        return false;
    return value > 0.0f || fail(std::string(what) + " must be above 0");
}

// Length must be above 0 to keep the start distances growing for the search in heightAt. The end
// height comes from the offset itself: a start of 5 and a ramp of length 10 rising 4 put the next
// piece at distance 10, height 9.
void cParser::addPiece(float length, std::function<float(float)> offset)
{
    mPieces.push_back({mCursor, sPiece{length, offset}});
    mPieceStartHeights.push_back(mCursorHeight);
    mCursor += length;
    mCursorHeight += offset(length);
    mStarted = true;
}

float cParser::heightAt(float distance) const
{
    if (mPieces.empty())
        return mStartHeight;
    // Finds the first piece that starts beyond the distance and steps back one. With pieces
    // starting at 0 and 50, distance 50 belongs to the second and 49.9 to the first.
    size_t i = size_t(std::upper_bound(mPieces.begin(), mPieces.end(), distance,
                                       [](float d, const auto& piece) { return d < piece.first; }) -
                      mPieces.begin());
    i = i == 0 ? 0 : i - 1;
    const auto& [start, piece] = mPieces[i];
    return mPieceStartHeights[i] + piece.offset(std::clamp(distance - start, 0.0f, piece.length));
}

// Point distances count from the piece's start, but heights are absolute. With the cursor at
// distance 200 and height 4, the point 50 10 puts the track at height 10 at distance 250.
bool cParser::readPoints(std::istringstream& in)
{
    std::string rest;
    if (in >> rest)
        return fail("'points' takes its points on the lines below, up to 'end'");
    // The cursor is the implied first point, which joins the curve to the previous piece and makes
    // a point at distance 0 an error.
    std::vector<std::pair<float, float>> points{{0.0f, mCursorHeight}};
    while (mNext < mLines.size())
    {
        mLine = int(++mNext);
        std::string line = mLines[mNext - 1].substr(0, mLines[mNext - 1].find('#'));
        std::istringstream row(line);
        std::string first;
        if (!(row >> first))
            continue;
        if (first == "end")
        {
            if (points.size() < 2)
                return fail("'points' needs at least one point");
            const float length = points.back().first;
            const float base = mCursorHeight;
            auto curve = monotoneCurve(points);
            // The curve gives absolute heights while a piece stores offsets, so the starting
            // height is taken off here and added back in heightAt.
            addPiece(length, [curve, base](float d) { return curve(d) - base; });
            return true;
        }
        // The first word was already taken from row to test for end, so the line is read again
        // from its beginning.
        std::istringstream pair(line);
        float d = 0.0f, h = 0.0f;
        if (!number(pair, "distance", d) || !number(pair, "height", h))
            return false;
        if (d <= points.back().first)
            return fail("point distances must grow");
        points.emplace_back(d, h);
    }
    return fail("'points' without 'end'");
}

bool cParser::readPlacement(std::istringstream& in)
{
    sTrackPlacement placement;
    // Kept because the distance can be checked only when the track is complete, and that error
    // should name this line.
    placement.line = mLine;
    // Needs a colon with text on both sides, so pkg:tree passes while :tree and pkg: do not.
    if (!(in >> placement.templateName) || placement.templateName.find(':') == std::string::npos ||
        placement.templateName.front() == ':' || placement.templateName.back() == ':')
        return fail("'place' needs a template as package:name");
    if (!number(in, "distance", placement.distance))
        return false;
    std::string option;
    while (in >> option)
    {
        const size_t equals = option.find('=');
        if (equals == std::string::npos)
            return fail("bad option '" + option + "' (key=value)");
        const std::string key = option.substr(0, equals);
        std::istringstream value(option.substr(equals + 1));
        // Maps the key to the field it sets, so a repeated key keeps its last value and a new
        // option needs only one more case here.
        float* target = key == "x"         ? &placement.x
                        : key == "dy"      ? &placement.dy
                        : key == "yaw"     ? &placement.yaw
                        : key == "pitch"   ? &placement.pitch
                        : key == "roll"    ? &placement.roll
                        : key == "scale"   ? &placement.scale
                        : key == "profile" ? &placement.profile
                                           : nullptr;
        if (target == nullptr)
            return fail("unknown option '" + key + "'");
        if (!number(value, key.c_str(), *target))
            return false;
    }
    if (placement.scale <= 0.0f)
        return fail("scale must be above 0");
    mTrack.placements.push_back(placement);
    return true;
}

// Runs one command whose name is already read, leaving any surplus words for parse to reject.
// False means fail has set the message.
bool cParser::command(const std::string& word, std::istringstream& in)
{
    float a = 0.0f, b = 0.0f, c = 0.0f;
    if (word == "theme")
        return (in >> mTrack.theme) || fail("missing theme name");
    if (word == "spacing")
    {
        if (mStarted)
            return fail("'spacing' comes before the profile");
        return positive(in, "spacing", mTrack.spacing);
    }
    if (word == "length")
        return positive(in, "length", mDeclaredLength);
    if (word == "segment")
    {
        if (!positive(in, "segment length", a))
            return false;
        // A positive whole number is at least 1, so dividing the track length by it in parse
        // cannot divide by zero.
        mTrack.segmentLength = int32_t(a);
        return float(mTrack.segmentLength) == a || fail("segment length must be whole");
    }
    if (word == "start")
    {
        // Pieces already laid have stored their start heights, and a new start would not move
        // them.
        if (mStarted)
            return fail("'start' comes before the profile");
        if (!number(in, "height", mStartHeight))
            return false;
        mCursorHeight = mStartHeight;
        return true;
    }
    if (word == "flat")
    {
        if (!positive(in, "length", a))
            return false;
        addPiece(a, [](float) { return 0.0f; });
        return true;
    }
    if (word == "ramp" || word == "slope")
    {
        if (!positive(in, "length", a) || !number(in, "rise", b))
            return false;
        // A ramp keeps one gradient and meets its neighbours at an angle, while a slope is level
        // at both ends. For length 10 and rise 4, the height at 2.5 is 1 on the ramp and 0.625 on
        // the slope.
        if (word == "ramp")
            addPiece(a, [a, b](float d) { return b * d / a; });
        else
            addPiece(a, [a, b](float d) { return b * smoothstep(d / a); });
        return true;
    }
    if (word == "to")
    {
        if (!positive(in, "length", a) || !number(in, "height", b))
            return false;
        // The height is an absolute target: from a cursor height of 4, a target of 10 becomes a
        // rise of 6.
        const float rise = b - mCursorHeight;
        addPiece(a, [a, rise](float d) { return rise * smoothstep(d / a); });
        return true;
    }
    if (word == "hill")
    {
        if (!positive(in, "length", a) || !number(in, "height", b))
            return false;
        // One full cosine period, so the height peaks at b in the middle and returns to its
        // starting level at the end.
        addPiece(a, [a, b](float d) { return b * 0.5f * (1.0f - std::cos(2.0f * kPi * d / a)); });
        return true;
    }
    if (word == "waves")
    {
        if (!positive(in, "length", a) || !number(in, "height", b) || !positive(in, "wavelength", c))
            return false;
        // The length need not be a whole number of wavelengths. If the wave stops at its crest,
        // the next piece starts b higher.
        addPiece(a, [b, c](float d) { return b * 0.5f * (1.0f - std::cos(2.0f * kPi * d / c)); });
        return true;
    }
    if (word == "jump")
    {
        // A kicker curving up to its lip, then the ground falls away within one unit.
        if (!positive(in, "length", a) || !number(in, "height", b) || !number(in, "drop", c))
            return false;
        // The fall takes one more unit, so a jump of length 10 uses 11 of the track, which counts
        // towards a declared length. The drop is measured from the lip: height 3 and drop 5 end 2
        // below the start.
        addPiece(a + 1.0f, [a, b, c](float d) {
            if (d <= a)
                return b * (d / a) * (d / a);
            return b - c * std::min(d - a, 1.0f);
        });
        return true;
    }
    if (word == "noise")
    {
        float seed = 0.0f;
        if (!positive(in, "length", a) || !number(in, "height", b) || !positive(in, "wavelength", c) ||
            !number(in, "seed", seed))
            return false;
        // Knots every wavelength, the first and last at 0 so the piece joins its neighbours.
        cKnots random{uint32_t(seed)};
        // Length 60 with wavelength 20 gives count 4: knots 1 and 2 are random, 0 and 3 stay at 0.
        // The vector holds one spare entry, because at d = 60 the index is 3 and the knot after it
        // is read as well.
        const size_t count = size_t(std::ceil(a / c)) + 1;
        // Shared so that copies of the piece's function use one set of knots.
        auto knots = std::make_shared<std::vector<float>>(count + 1, 0.0f);
        for (size_t i = 1; i + 1 < count; ++i)
            (*knots)[i] = random.next();
        const float lastKnot = a / c;
        addPiece(a, [b, c, knots, lastKnot](float d) {
            // Whole part of u picks the knot and the fraction eases towards the next by a half
            // cosine, so the curve is level at each knot it passes. At wavelength 20, distance 50
            // lies halfway between knots 2 and 3.
            const float u = d / c;
            const size_t i = std::min(size_t(u), knots->size() - 2);
            const float f = u - float(i);
            const float end = float(i + 1) >= lastKnot ? 0.0f : (*knots)[i + 1];
            return b * ((*knots)[i] + ((end - (*knots)[i]) * 0.5f * (1.0f - std::cos(kPi * f))));
        });
        return true;
    }
    if (word == "points")
        return readPoints(in);
    if (word == "ground")
    {
        if (!number(in, "ground id", a))
            return false;
        if (a < 0.0f || a > 255.0f || float(int32_t(a)) != a)
            return fail("ground ids are whole numbers from 0 to 255");
        std::string from;
        if (in >> from)
        {
            if (from != "from" || !number(in, "distance", b))
                return fail("'ground ID' or 'ground ID from DISTANCE'");
        }
        // Without a from clause b is still 0, so the id applies from the start of the track.
        mGroundFrom[b] = int32_t(a);
        return true;
    }
    if (word == "place")
        return readPlacement(in);
    return fail("unknown command '" + word + "'");
}

// The caller passes an empty error, since text in it after the last line counts as failure.
bool cParser::parse(const std::string& text, sTrackSource& out, std::string& error)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        mLines.push_back(line);
    while (mNext < mLines.size())
    {
        mLine = int(++mNext);
        // Cuts the line at the first #; without one, find returns npos and substr keeps the whole
        // line.
        std::istringstream in(mLines[mNext - 1].substr(0, mLines[mNext - 1].find('#')));
        std::string word;
        if (!(in >> word))
            continue;
        if (!command(word, in))
        {
            error = mError;
            return false;
        }
        std::string extra;
        // A place line is exempt because readPlacement reads its options to the end of the line.
        if (word != "place" && (in >> extra))
        {
            fail("unexpected '" + extra + "' after '" + word + "'");
            error = mError;
            return false;
        }
        // Tested after each command so the piece just laid counts and the message names its line;
        // exactly 65536 still passes.
        if (mCursor > kMaxTrackLength)
        {
            fail("the track is longer than " + std::to_string(int(kMaxTrackLength)));
            error = mError;
            return false;
        }
    }
    mLine = int(mLines.size());
    if (mTrack.theme.empty())
        error = "no theme";
    else if (mPieces.empty())
        error = "no profile";
    else if (mDeclaredLength >= 0.0f && mDeclaredLength != mCursor)
        error = "the profile is " + std::to_string(mCursor) + " long, 'length' says " + std::to_string(mDeclaredLength);
    if (!error.empty())
        return false;

    // Samples sit at multiples of the spacing from 0, so length 100 with spacing 3 gives 33
    // heights, the last at 96. A profile shorter than one spacing still gets one.
    const size_t count = size_t(std::floor(mCursor / mTrack.spacing));
    mTrack.heights.resize(std::max<size_t>(count, 1));
    for (size_t i = 0; i < mTrack.heights.size(); ++i)
        mTrack.heights[i] = heightAt(float(i) * mTrack.spacing);
    const size_t segments = size_t(std::ceil(mTrack.length() / float(mTrack.segmentLength)));
    mTrack.groundIds.assign(segments, 0);
    // Starts are visited in rising order, so the last one at or before the segment's beginning
    // wins. With segments of 50, id 3 from 0 and id 5 from 70, the segments at 0 and 50 get 3 and
    // the one at 100 gets 5. Segments before the first start keep 0.
    for (size_t k = 0; k < segments; ++k)
        for (const auto& [from, id] : mGroundFrom)
            if (from <= float(k) * float(mTrack.segmentLength))
                mTrack.groundIds[k] = id;
    // Waits until the heights exist because a place line may come before the profile that makes
    // room for it.
    for (const sTrackPlacement& placement : mTrack.placements)
        if (placement.distance < 0.0f || placement.distance > mTrack.length())
        {
            error = "line " + std::to_string(placement.line) + ": the distance lies off the track";
            return false;
        }
    out = std::move(mTrack);
    return true;
}

} // namespace

bool parseTrackSource(const std::string& text, sTrackSource& out, std::string& error)
{
    cParser parser;
    return parser.parse(text, out, error);
}

// Angles are in degrees, so a yaw of 90 becomes about 1.5708 radians. Quaternion products depend
// on their order, so regrouping yaw, pitch and roll in another sequence would turn objects that
// use more than one angle.
Tesk::float4 placementRotation(const sTrackPlacement& placement)
{
    const float toRadians = kPi / 180.0f;
    const Tesk::float4 yaw = Tesk::quatFromAxisAngle(Tesk::float3{0, 1, 0}, placement.yaw * toRadians);
    const Tesk::float4 pitch = Tesk::quatFromAxisAngle(Tesk::float3{1, 0, 0}, placement.pitch * toRadians);
    const Tesk::float4 roll = Tesk::quatFromAxisAngle(Tesk::float3{0, 0, 1}, placement.roll * toRadians);
    return Tesk::quatMultiply(yaw, Tesk::quatMultiply(pitch, roll));
}

} // namespace tools
