/*
 * Paints sprite frames from formulas and packs them as TGA bytes. A table maps a painter's name to
 * the parameters it accepts and to a factory that reads them and returns a function from a point
 * to brightness and coverage. paintSprite finds the entry, rejects unknown parameter names, works
 * out the values for the requested frame and averages the function over each pixel. encodeTga is a
 * separate step on the finished image.
 */
#include "tools/pyro_writer/SpritePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>

namespace tools
{

namespace
{
const float kPi = 3.14159265f;

float clamp01(float x)
{
    return std::min(1.0f, std::max(0.0f, x));
}

// The cubic is flat at both ends, so joined pieces show no crease. a and b must differ because of
// the division. smoothstep(0, 1, 0.25) is 0.0625 * 2.5 = 0.156.
float smoothstep(float a, float b, float x)
{
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// A small generator of its own, so that sprites come out the same everywhere.
struct Rng
{
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Only 24 bits are used, which a float holds exactly, so the result can be 0 but never 1.
        return float(state & 0xFFFFFF) / float(0x1000000);
    }
};

// Smooth value noise on a 8 x 8 lattice that wraps, from a seed.
struct ValueNoise
{
    float lattice[8][8];
    explicit ValueNoise(uint32_t seed)
    {
        // The offset keeps the lattice from repeating the numbers that puff and chunk draw from
        // the same seed for their outlines.
        Rng rng(seed + 77);
        for (auto& row : lattice)
            for (float& v : row)
                v = rng.next();
    }
    // Maps -1..1 onto the 8 cells and blends the four surrounding lattice values. x = 0.1 becomes
    // 4.4, so column 5 gets the weight smoothstep(0, 1, 0.4) = 0.352 against column 4.
    float at(float x, float y) const
    {
        x = (x + 1) * 4;
        y = (y + 1) * 4;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = smoothstep(0, 1, x - float(x0)), fy = smoothstep(0, 1, y - float(y0));
        // % keeps the sign of a negative index, hence the second round: -1 gives 7. A scale below
        // 1 does lead to points beyond -1..1.
        auto v = [&](int i, int j) { return lattice[((j % 8) + 8) % 8][((i % 8) + 8) % 8]; };
        const float top = v(x0, y0) + fx * (v(x0 + 1, y0) - v(x0, y0));
        const float bottom = v(x0, y0 + 1) + fx * (v(x0 + 1, y0 + 1) - v(x0, y0 + 1));
        return top + fy * (bottom - top);
    }
};

// What a painter gives for one point of the frame, x and y from -1 to 1 (y down): brightness and
// coverage.
struct Sample
{
    float light, alpha;
};
using Shape = std::function<Sample(float x, float y)>;

// A name that make reads must also be listed in params, or paintSprite refuses a spec that sets
// it. The returned Shape keeps copies of the values, because param refers to locals of
// paintSprite.
struct Painter
{
    std::set<std::string> params;
    std::function<Shape(const std::function<float(const std::string&, float)>& param)> make;
};

const std::map<std::string, Painter>& painters()
{
    static const std::map<std::string, Painter> all = {
        {"disc",
         {{"core", "power"},
          [](const auto& param) -> Shape {
              const float core = clamp01(param("core", 0));
              const float power = std::max(0.05f, param("power", 1.5f));
              return [=](float x, float y) {
                  const float r = std::sqrt(x * x + y * y);
                  // A core of 1 would divide by zero, so it becomes a hard-edged disc. Otherwise
                  // core = 0.5 and r = 0.75 give t = 0.5, which a power of 1.5 turns into alpha
                  // 0.354.
                  const float t = core >= 1 ? (r < 1 ? 0.0f : 1.0f) : clamp01((r - core) / (1 - core));
                  return Sample{1, std::pow(1 - t, power)};
              };
          }}},
        {"puff",
         {{"seed", "lumps", "softness", "shade"},
          [](const auto& param) -> Shape {
              const uint32_t seed = uint32_t(param("seed", 1));
              // Lumps are drawn in a fixed order from the seed, so a count that grows over the
              // frames adds lumps without moving the earlier ones.
              const int lumps = std::max(1, int(param("lumps", 6)));
              const float softness = std::max(0.05f, param("softness", 0.5f));
              const float shade = clamp01(param("shade", 0.35f));
              struct Lump
              {
                  float x, y, r;
              };
              std::vector<Lump> list;
              Rng rng(seed);
              for (int i = 0; i < lumps; ++i)
              {
                  // Lumps gather round the middle; the first is the core.
                  const float a = rng.next() * 2 * kPi;
                  const float d = i == 0 ? 0 : 0.2f + 0.3f * rng.next();
                  const float r = i == 0 ? 0.55f : 0.3f + 0.2f * rng.next();
                  list.push_back({d * std::cos(a), d * std::sin(a), r});
              }
              const ValueNoise noise(seed);
              return [=](float x, float y) {
                  float density = 0;
                  for (const Lump& l : list)
                  {
                      const float dx = x - l.x, dy = y - l.y;
                      const float d = std::sqrt(dx * dx + dy * dy) / l.r;
                      // The strongest lump wins rather than the sum, so overlaps do not build up.
                      // softness is the share of the radius that fades: at 0.5, a point at 0.75 of
                      // the radius has density 0.5.
                      density = std::max(density, 1 - smoothstep(1 - softness, 1, d));
                  }
                  density *= 0.75f + 0.25f * noise.at(x, y);
                  // Lit from the top left: lighter there, greyer at the bottom right.
                  const float light = 1 - shade * clamp01(0.5f + 0.5f * (x + y) * 0.7f);
                  return Sample{light, clamp01(density * 1.2f)};
              };
          }}},
        {"spark",
         {{"length", "width"},
          [](const auto& param) -> Shape {
              const float length = std::max(0.05f, param("length", 1));
              const float width = std::max(0.01f, param("width", 0.15f));
              return [=](float x, float y) {
                  const float along = clamp01(1 - std::fabs(x) / length);
                  const float across = std::exp(-(y * y) / (width * width));
                  // Halfway along the axis this gives 0.25, or 0.325 after the gain below. Near
                  // the middle the gain passes 1 and is clipped, which makes the opaque core.
                  const float alpha = along * along * across;
                  return Sample{1, clamp01(alpha * 1.3f)};
              };
          }}},
        {"star",
         {{"rays", "width", "core"},
          [](const auto& param) -> Shape {
              const int rays = std::max(1, int(param("rays", 4)));
              const float width = std::max(0.01f, param("width", 0.08f));
              const float core = std::max(0.01f, param("core", 0.25f));
              return [=](float x, float y) {
                  const float r = std::sqrt(x * x + y * y);
                  float alpha = std::exp(-(r * r) / (core * core));
                  const float angle = std::atan2(y, x);
                  for (int i = 0; i < rays; ++i)
                  {
                      // A ray is a whole line through the centre, since the sine below loses its
                      // sign. That is why rays spread over half a turn: 4 rays lie 45 degrees
                      // apart and show 8 points.
                      const float ray = angle - kPi * float(i) / float(rays);
                      const float across = std::fabs(std::sin(ray)) * r;
                      alpha = std::max(alpha, std::exp(-(across * across) / (width * width)) * clamp01(1 - r));
                  }
                  return Sample{1, clamp01(alpha)};
              };
          }}},
        {"ring",
         {{"radius", "width"},
          [](const auto& param) -> Shape {
              const float radius = param("radius", 0.7f);
              const float width = std::max(0.01f, param("width", 0.12f));
              return [=](float x, float y) {
                  const float d = (std::sqrt(x * x + y * y) - radius) / width;
                  return Sample{1, std::exp(-d * d)};
              };
          }}},
        {"block",
         {{"bevel"},
          [](const auto& param) -> Shape {
              const float bevel = clamp01(param("bevel", 0.18f));
              return [=](float x, float y) {
                  if (std::fabs(x) > 0.9f || std::fabs(y) > 0.9f)
                      return Sample{1, 0};
                  // Distance in from each edge, as a fraction of the face.
                  const float left = (x + 0.9f) / 1.8f, right = 1 - left;
                  const float top = (y + 0.9f) / 1.8f, bottom = 1 - top;
                  float light = 0.85f;
                  const float nearest = std::min(std::min(left, right), std::min(top, bottom));
                  // nearest is a copy of one of the four distances, so comparing with == is exact.
                  // A tie with a shaded edge goes to the lit side.
                  if (nearest < bevel)
                      light = (nearest == top || nearest == left) ? 1.0f : 0.6f;
                  return Sample{light, 1};
              };
          }}},
        {"chunk",
         {{"seed", "rough"},
          [](const auto& param) -> Shape {
              const uint32_t seed = uint32_t(param("seed", 1));
              const float rough = clamp01(param("rough", 0.35f));
              // The outline: a radius for each of 9 directions, joined smoothly.
              float radii[9];
              Rng rng(seed);
              for (float& r : radii)
                  r = 0.85f - rough * rng.next();
              const ValueNoise noise(seed);
              return [=](float x, float y) {
                  // atan2 gives -pi..pi, mapped to 0..9; the end value 9 wraps to 0, which closes
                  // the outline. A point straight to the right gives 4.5, halfway between radii 4
                  // and 5.
                  const float angle = (std::atan2(y, x) + kPi) / (2 * kPi) * 9;
                  const int i = int(angle) % 9;
                  const float f = smoothstep(0, 1, angle - std::floor(angle));
                  const float edge = radii[i] + f * (radii[(i + 1) % 9] - radii[i]);
                  const float r = std::sqrt(x * x + y * y);
                  if (r > edge)
                      return Sample{1, 0};
                  const float light = 0.65f + 0.25f * clamp01(0.5f - 0.5f * (x + y)) + 0.1f * noise.at(x, y);
                  return Sample{clamp01(light), 1};
              };
          }}},
    };
    return all;
}
} // namespace

// frame counts from 0 to frameCount - 1. image is replaced only after the spec has passed its
// checks, so on failure it keeps its old contents; error is left alone on success.
bool paintSprite(const SpriteSpec& spec, int width, int height, int frame, int frameCount, SpriteImage& image,
                 std::string& error)
{
    const auto found = painters().find(spec.painter);
    if (found == painters().end())
    {
        error = "unknown painter '" + spec.painter + "'";
        return false;
    }
    const Painter& painter = found->second;
    for (const auto& [name, range] : spec.params)
        if (!painter.params.count(name) && name != "gray" && name != "scale")
        {
            error = "painter '" + spec.painter + "' has no parameter '" + name + "'";
            return false;
        }
    // A single frame uses the first value of each range. With three frames t is 0, 0.5 and 1, so
    // core=0.2..0.6 gives 0.2, 0.4 and 0.6.
    const float t = frameCount > 1 ? float(frame) / float(frameCount - 1) : 0.0f;
    auto param = [&](const std::string& name, float fallback) {
        const auto it = spec.params.find(name);
        return it == spec.params.end() ? fallback : it->second.first + t * (it->second.second - it->second.first);
    };
    const Shape shape = painter.make(param);
    const float gray = clamp01(param("gray", 1));
    const float scale = std::max(0.01f, param("scale", 1));

    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    // Four samples a pixel, so that hard edges (blocks, chunks) come out smooth.
    const float offsets[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            float light = 0, alpha = 0;
            for (const auto& o : offsets)
            {
                // Dividing by scale widens the coordinates, which shrinks the shape: at scale 0.5
                // the frame spans -2..2.
                const float x = ((float(px) + o[0]) / float(width) * 2 - 1) / scale;
                const float y = ((float(py) + o[1]) / float(height) * 2 - 1) / scale;
                const Sample s = shape(x, y);
                // Weighting by alpha keeps empty samples from darkening the average. Two samples
                // with light 1 and alpha 1 plus two empty ones give value 2 / 2 and alpha 2 / 4,
                // stored as 255 and 128 when gray is 1.
                light += s.light * s.alpha;
                alpha += s.alpha;
            }
            uint8_t* out = &image.rgba[(size_t(py) * size_t(width) + size_t(px)) * 4];
            // Colour where there is coverage, so that filtering at the edges does not darken.
            const float value = alpha > 0 ? light / alpha * gray : gray;
            out[0] = out[1] = out[2] = uint8_t(clamp01(value) * 255 + 0.5f);
            out[3] = uint8_t(clamp01(alpha / 4) * 255 + 0.5f);
        }
    return true;
}

std::vector<uint8_t> encodeTga(const SpriteImage& image)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Sizes are stored low byte first in 16 bits: 1024 becomes 0, 4. Together with the depth and
    // flags they complete an 18-byte header.
    out.push_back(uint8_t(image.width));
    out.push_back(uint8_t(image.width >> 8));
    out.push_back(uint8_t(image.height));
    out.push_back(uint8_t(image.height >> 8));
    out.push_back(32);
    out.push_back(0x28); // 8 bits of alpha, top row first
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    {
        // TGA stores blue first. Painted frames are grey, so a swap of red and blue would not show
        // in them.
        out.push_back(image.rgba[i + 2]);
        out.push_back(image.rgba[i + 1]);
        out.push_back(image.rgba[i]);
        out.push_back(image.rgba[i + 3]);
    }
    return out;
}

} // namespace tools
