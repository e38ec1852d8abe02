/*
 * Turns the text source of a voxel character into engine assets: geometry, model, materials, and
 * where needed a palette and an animation. readCharacterSource() sends rig lines to sReader and
 * the rest to compileVoxelSource(), then checks that parts and matrices match; bakeCharacter()
 * relies on those checks. Baking runs localTransforms() and worldTransforms() once for the bind
 * pose and again for each frame, so mesh and animation agree. Vertices store a colour slot instead
 * of a colour, which lets readSkins() recolour a character with nothing but another palette.
 */
#include "tools/char_bake/CharacterBake.h"

#include "engine/horde3d/formats/AnimationFile.h"
#include "engine/horde3d/formats/GeometryFile.h"
#include "engine/horde3d/formats/RenderMath.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "tools/qb_writer/VoxelSource.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

using Horde3D::Mat4;
using Horde3D::Quat;

namespace tools
{

namespace
{

const int kMaxJoints = 75; // the skinning shaders hold 75 joints

// strtof stops at the first character it cannot use, so the test for the terminator rejects
// trailing text such as "1.5x"; infinity and NaN are refused too. out is written even on failure.
bool toFloat(const std::string& token, float& out)
{
    char* end = nullptr;
    out = std::strtof(token.c_str(), &end);
    return !token.empty() && *end == '\0' && std::isfinite(out);
}

// Leaves out untouched unless the whole token is a decimal number from lo to hi.
bool toInt(const std::string& token, int& out, int lo, int hi)
{
    char* end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    if (token.empty() || *end != '\0' || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

// Stores red in the lowest byte, the reverse of the written order: "FF8000" is read as 0xFF8000
// and becomes 0x0080FF. characterPalette() and the slot lookup in bakeCharacter() count on this
// packing.
bool toRgb(const std::string& token, uint32_t& rgb)
{
    if (token.size() != 6 || token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long v = std::strtoul(token.c_str(), nullptr, 16);
    rgb = uint32_t((v >> 16) & 0xFF) | uint32_t(v & 0xFF00) | uint32_t((v & 0xFF) << 16);
    return true;
}

// A '#' starts a comment even inside a word, so colours must be written without one. A blank or
// comment line gives an empty list, which callers have to check before they use the first word.
std::vector<std::string> splitWords(const std::string& raw)
{
    const size_t hash = raw.find('#');
    std::istringstream in(hash == std::string::npos ? raw : raw.substr(0, hash));
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

int findJoint(const sCharSource& s, const std::string& name)
{
    for (size_t i = 0; i < s.joints.size(); ++i)
        if (s.joints[i].name == name)
            return int(i);
    return -1;
}

// Parses rig lines straight into the caller's source and error text, held by reference. fail()
// returns false, so a check can report and leave in one statement; the message carries line, which
// readCharacterSource() advances.
struct sReader
{
    sCharSource& out;
    std::string& error;
    int line = 0;

    bool fail(const std::string& message)
    {
        error = "line " + std::to_string(line) + ": " + message;
        return false;
    }
    // The caller must have checked that the line holds at least first + n words; nothing here
    // guards the index.
    bool floats(const std::vector<std::string>& w, size_t first, float* v, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (!toFloat(w[first + i], v[i]))
                return fail("not a number: '" + w[first + i] + "'");
        return true;
    }
    bool joint(const std::string& name, int& index)
    {
        index = findJoint(out, name);
        return index >= 0 || fail("unknown joint '" + name + "'");
    }
    // Finds the pose or appends a new one, so several pose and shift lines, in either order, build
    // up one pose.
    sCharPose& pose(const std::string& name)
    {
        for (sCharPose& p : out.poses)
            if (p.name == name)
                return p;
        out.poses.emplace_back();
        out.poses.back().name = name;
        return out.poses.back();
    }

    // A rig command; false on error. Sets handled when the words are one.
    bool rig(const std::vector<std::string>& w, bool& handled)
    {
        // Set first, so that the early returns below, failures included, count as handled; only a
        // word that is no rig command reaches the reset further down.
        handled = true;
        const std::string& c = w[0];
        const size_t n = w.size();
        if (c == "scale")
        {
            if (n != 2 || !toFloat(w[1], out.scale) || out.scale <= 0)
                return fail("scale takes one positive number");
            return true;
        }
        if (c == "texture")
        {
            if (n != 2)
                return fail("texture takes one path");
            out.texture = w[1];
            return true;
        }
        if (c == "joint")
        {
            if (n != 6)
                return fail("joint NAME PARENT X Y Z");
            if (findJoint(out, w[1]) >= 0)
                return fail("joint '" + w[1] + "' twice");
            // The limit also keeps a joint's index within the single byte that bakeCharacter()
            // stores per vertex.
            if (out.joints.size() >= size_t(kMaxJoints))
                return fail("more than 75 joints");
            sCharJoint j;
            j.name = w[1];
            // The lookup knows only the joints read so far, so a parent has to be declared before
            // its children. worldTransforms() depends on that order.
            if (w[2] != "-" && !joint(w[2], j.parent))
                return false;
            if (!floats(w, 3, j.pivot, 3))
                return false;
            out.joints.push_back(j);
            return true;
        }
        if (c == "part")
        {
            if (n < 3)
                return fail("part MATRIX JOINT [rigid] [group G]");
            sCharPart p;
            p.matrix = w[1];
            if (!joint(w[2], p.joint))
                return false;
            // Options may come in any order. A group takes the word after it as its name; with no
            // word left it ends in the unknown option message.
            for (size_t i = 3; i < n; ++i)
            {
                if (w[i] == "rigid")
                    p.rigid = true;
                else if (w[i] == "group" && i + 1 < n)
                    p.group = w[++i];
                else
                    return fail("unknown part option '" + w[i] + "'");
            }
            for (const sCharPart& q : out.parts)
                if (q.matrix == p.matrix)
                    return fail("matrix '" + p.matrix + "' in two parts");
            out.parts.push_back(p);
            return true;
        }
        if (c == "frames")
        {
            if (n != 2 || !toInt(w[1], out.frames, 1, 10000))
                return fail("frames takes a count from 1 to 10000");
            return true;
        }
        if (c == "move")
        {
            // The index of a word in these lists is what gets stored, so they must keep the order
            // of the kChan and kWave constants.
            static const char* const channels[] = {"rx", "ry", "rz", "tx", "ty", "tz"};
            static const char* const waves[] = {"sin", "bounce", "const"};
            // The range of a move is checked against the frame count, so the count has to be known
            // first.
            if (out.frames == 0)
                return fail("move before frames");
            if (n < 7)
                return fail("move JOINT CHANNEL FROM TO WAVE AMP [PERIOD [PHASE]]");
            sCharMove m;
            if (!joint(w[1], m.joint))
                return false;
            m.channel = -1;
            for (int i = 0; i < 6; ++i)
                if (w[2] == channels[i])
                    m.channel = i;
            if (m.channel < 0)
                return fail("unknown channel '" + w[2] + "'");
            // Both ends are inclusive, and the start just read is the lower limit of the end, so a
            // move may last a single frame.
            if (!toInt(w[3], m.from, 0, out.frames - 1) || !toInt(w[4], m.to, m.from, out.frames - 1))
                return fail("frames " + w[3] + " to " + w[4] + " outside 0 to " + std::to_string(out.frames - 1));
            m.wave = -1;
            for (int i = 0; i < 3; ++i)
                if (w[5] == waves[i])
                    m.wave = i;
            if (m.wave < 0)
                return fail("unknown wave '" + w[5] + "'");
            // Counts the words of the whole line: "move arm rx 0 29 sin 20 30" has 8, with
            // amplitude 20 and a period of 30 frames; a ninth would be the phase.
            const size_t want = m.wave == kWaveConst ? 7 : 8;
            if (n != want && !(m.wave != kWaveConst && n == 9))
                return fail(m.wave == kWaveConst ? "a const move takes one amplitude"
                                                 : "a wave takes amplitude, period and an optional phase");
            if (!floats(w, 6, &m.amp, 1))
                return false;
            if (m.wave != kWaveConst)
            {
                if (!floats(w, 7, &m.period, 1) || (n == 9 && !floats(w, 8, &m.phase, 1)))
                    return false;
                // localTransforms() divides by the period.
                if (m.period <= 0)
                    return fail("the period must be positive");
            }
            out.moves.push_back(m);
            return true;
        }
        if (c == "pose")
        {
            if (n != 6)
                return fail("pose NAME JOINT RX RY RZ");
            std::pair<int, std::array<float, 3>> r;
            if (!joint(w[2], r.first) || !floats(w, 3, r.second.data(), 3))
                return false;
            // Appended, not replaced: two lines for the same joint in one pose add their angles in
            // localTransforms().
            pose(w[1]).rotations.push_back(r);
            return true;
        }
        if (c == "shift")
        {
            if (n != 5)
                return fail("shift POSE X Y Z");
            float v[3];
            if (!floats(w, 2, v, 3))
                return false;
            sCharPose& p = pose(w[1]);
            // Unlike rotations, a second shift for the same pose replaces the first.
            std::copy(v, v + 3, p.shift);
            return true;
        }
        // A colour line is noted here for the palette but stays unhandled, so the voxel compiler
        // gets it as well. One with a longer key or a malformed value is not noted and raises no
        // error at this point.
        handled = false;
        if (c == "colour" && n >= 3)
        {
            sCharColour colour;
            colour.key = w[1].size() == 1 ? w[1][0] : 0;
            if (colour.key != 0 && toRgb(w[2], colour.rgb))
            {
                // bakeCharacter() finds a slot by its colour value, so two keys with the same
                // colour would fall together in the mesh and a skin could not change them apart.
                for (const sCharColour& o : out.colours)
                    if (o.rgb == colour.rgb && o.key != colour.key)
                        return fail(std::string("colour '") + colour.key + "' repeats colour '" + o.key + "'");
                if (out.colours.size() >= size_t(kCharPaletteSize))
                    return fail("more than 64 colours");
                out.colours.push_back(colour);
            }
        }
        return true;
    }
};

} // namespace

// Clears out first; after a failure it may hold whatever was read up to then.
bool readCharacterSource(const std::string& text, sCharSource& out, std::string& error)
{
    out = sCharSource();
    sReader reader{out, error};
    std::istringstream in(text);
    std::string voxels;
    int lastPartLine = 0;
    for (std::string raw; std::getline(in, raw);)
    {
        ++reader.line;
        const std::vector<std::string> w = splitWords(raw);
        bool handled = false;
        if (!w.empty() && !reader.rig(w, handled))
            return false;
        if (handled && w[0] == "part")
            lastPartLine = reader.line;
        // Rig lines leave a blank line, so the voxel commands keep their numbers.
        voxels += handled ? std::string() : raw;
        voxels += '\n';
    }
    if (!compileVoxelSource(voxels, out.matrices, error))
        return false;
    // The checks from here on concern the source as a whole, so their messages point at the last
    // part line.
    reader.line = lastPartLine;
    if (out.parts.empty())
    {
        error = "no parts";
        return false;
    }
    for (const sCharPart& p : out.parts)
    {
        bool found = false;
        for (const sQubicleMatrix& m : out.matrices)
            found = found || m.name == p.matrix;
        if (!found)
            return reader.fail("part '" + p.matrix + "' has no matrix");
        // Tracks are found by node name, and meshes are animated nodes too.
        if (findJoint(out, p.matrix) >= 0)
            return reader.fail("part '" + p.matrix + "' has a joint's name");
        // A group shares one material, and bakeCharacter() takes the skinning flag from the
        // group's first part, so a mixed group would draw some of its meshes with the wrong shader
        // variant.
        for (const sCharPart& q : out.parts)
            if (q.group == p.group && q.rigid != p.rigid)
                return reader.fail("group '" + p.group + "' mixes rigid and skinned parts");
    }
    // Without this check a matrix that no part names would be missing from the baked character
    // with no message.
    for (const sQubicleMatrix& m : out.matrices)
    {
        bool found = false;
        for (const sCharPart& p : out.parts)
            found = found || m.name == p.matrix;
        if (!found)
            return reader.fail("matrix '" + m.name + "' is in no part");
    }
    return true;
}

// Slot i belongs to the i-th colour of the source whatever is replaced, so texture coordinates
// baked once fit every palette made here. Unused slots and all alpha bytes stay 255. The source
// may hold at most kCharPaletteSize colours, which rig() ensures.
std::vector<uint8_t> characterPalette(const sCharSource& source, const std::vector<sCharColour>& replaced)
{
    std::vector<uint8_t> rgba(size_t(kCharPaletteSize) * 4, 255);
    for (size_t i = 0; i < source.colours.size(); ++i)
    {
        uint32_t rgb = source.colours[i].rgb;
        // When a key is replaced twice, the later entry wins.
        for (const sCharColour& r : replaced)
            if (r.key == source.colours[i].key)
                rgb = r.rgb;
        for (int k = 0; k < 3; ++k)
            rgba[i * 4 + size_t(k)] = uint8_t(rgb >> (8 * k));
    }
    return rgba;
}

// names and palettes grow together, so the same index in both is one skin. After an error they may
// hold the skins read before the bad line.
bool readSkins(const std::string& text, const sCharSource& source, std::vector<std::vector<uint8_t>>& palettes,
               std::vector<std::string>& names, std::string& error)
{
    palettes.clear();
    names.clear();
    std::istringstream in(text);
    int line = 0;
    for (std::string raw; std::getline(in, raw);)
    {
        ++line;
        const std::vector<std::string> w = splitWords(raw);
        if (w.empty())
            continue;
        const std::string at = "line " + std::to_string(line) + ": ";
        if (w[0] != "skin" || w.size() < 2)
        {
            error = at + "expected: skin NAME K=RRGGBB ...";
            return false;
        }
        std::vector<sCharColour> replaced;
        for (size_t i = 2; i < w.size(); ++i)
        {
            sCharColour c;
            // Words from splitWords() are never empty, so the first character exists. The result
            // of the key search is reported only after the form is checked, so a malformed word
            // gets the format message.
            c.key = w[i][0];
            bool known = false;
            for (const sCharColour& o : source.colours)
                known = known || o.key == c.key;
            if (w[i].size() != 8 || w[i][1] != '=' || !toRgb(w[i].substr(2), c.rgb))
            {
                error = at + "expected K=RRGGBB: '" + w[i] + "'";
                return false;
            }
            if (!known)
            {
                error = at + "the character has no colour '" + std::string(1, c.key) + "'";
                return false;
            }
            replaced.push_back(c);
        }
        names.push_back(w[1]);
        palettes.push_back(characterPalette(source, replaced));
    }
    if (palettes.empty())
    {
        error = "no skins";
        return false;
    }
    return true;
}

namespace
{

Quat eulerQuat(const float degrees[3])
{
    // Pi / 360 turns degrees into radians and halves them, as a quaternion needs: 90 degrees gives
    // 0.785, with sine and cosine both about 0.707.
    const float k = 3.14159265358979f / 360.0f;
    const Quat qx(std::sin(degrees[0] * k), 0, 0, std::cos(degrees[0] * k));
    const Quat qy(0, std::sin(degrees[1] * k), 0, std::cos(degrees[1] * k));
    const Quat qz(0, 0, std::sin(degrees[2] * k), std::cos(degrees[2] * k));
    return Quat::multiply(Quat::multiply(qy, qx), qz); // the renderer's order: Ry Rx Rz
}

// Degrees of a rotation matrix built as Ry Rx Rz (column-major).
void matrixEuler(const Mat4& m, float out[3])
{
    const float d = 57.29577951308232f;
    // For this order element 9 is minus the sine of the x angle. The clamp catches rounding
    // slightly beyond 1, for which asin would give NaN.
    const float s = std::fmax(-1.0f, std::fmin(1.0f, -m.x[9]));
    out[0] = std::asin(s) * d;
    out[1] = std::atan2(m.x[8], m.x[10]) * d;
    out[2] = std::atan2(m.x[1], m.x[5]) * d;
}

// Pass point as false for normals, which must turn with the matrix but not take its translation.
// in and out must not overlap, since each output is written while the inputs are still needed.
void apply(const Mat4& m, const float in[3], float out[3], bool point)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m.x[r] * in[0] + m.x[4 + r] * in[1] + m.x[8 + r] * in[2] + (point ? m.x[12 + r] : 0.0f);
}

// Keeps the rotation in both forms: writeJoints() writes the angles, while the animation frames
// and worldTransforms() use the quaternion.
struct sLocal
{
    Quat rotation;
    float angles[3] = {};
    float translation[3] = {};
};

// The quaternion is carried along with the matrix, so tracks of rigid parts can take it without
// extracting it from the matrix.
struct sWorld
{
    Mat4 matrix;
    Quat rotation;
};

// Each joint's transform relative to its parent at a frame (-1: the bind pose, no moves).
std::vector<sLocal> localTransforms(const sCharSource& s, const sCharPose* pose, int frame)
{
    std::vector<sLocal> locals(s.joints.size());
    for (size_t j = 0; j < s.joints.size(); ++j)
    {
        sLocal& l = locals[j];
        const sCharJoint& joint = s.joints[j];
        for (int k = 0; k < 3; ++k)
        {
            const float parent = joint.parent >= 0 ? s.joints[size_t(joint.parent)].pivot[k] : 0.0f;
            // Pivots share one space, so a joint's offset is the difference to its parent's:
            // pivots at 14 and 10 give 4. Only roots take the pose's shift; the other joints
            // inherit it through their parents.
            l.translation[k] = joint.pivot[k] - parent + (joint.parent < 0 && pose ? pose->shift[k] : 0.0f);
        }
        if (pose)
            for (const auto& r : pose->rotations)
                if (r.first == int(j))
                    for (int k = 0; k < 3; ++k)
                        l.angles[k] += r.second[size_t(k)];
    }
    for (const sCharMove& m : s.moves)
    {
        // Moves start at frame 0 or later, so frame -1 skips them all and leaves the bind pose.
        if (frame < m.from || frame > m.to)
            continue;
        // The period counts frames from the move's own start, and the phase is in degrees: from 10
        // with period 20 and phase 90, frame 15 is a quarter turn plus 90 degrees, half a turn,
        // where the sine is 0. A const move ignores this angle.
        const float a = 2.0f * 3.14159265358979f * float(frame - m.from) / m.period + m.phase * 0.0174532925f;
        float v = m.amp;
        if (m.wave == kWaveSin)
            v = m.amp * std::sin(a);
        else if (m.wave == kWaveBounce)
            v = m.amp * std::fabs(std::sin(a));
        sLocal& l = locals[size_t(m.joint)];
        if (m.channel <= kChanRz)
            l.angles[m.channel] += v;
        else
            l.translation[m.channel - kChanTx] += v;
    }
    // Comes after all moves, so that moves on one channel add up as plain angles or offsets, and
    // translation amplitudes are scaled like the pivots.
    for (sLocal& l : locals)
    {
        l.rotation = eulerQuat(l.angles);
        for (float& t : l.translation)
            t *= s.scale;
    }
    return locals;
}

// One pass is enough because rig() accepts only a parent declared earlier, so its world transform
// is ready when a child needs it.
std::vector<sWorld> worldTransforms(const sCharSource& s, const std::vector<sLocal>& locals)
{
    std::vector<sWorld> worlds(locals.size());
    for (size_t j = 0; j < locals.size(); ++j)
    {
        Mat4 local = Mat4::fromQuat(locals[j].rotation);
        for (int k = 0; k < 3; ++k)
            local.x[12 + k] = locals[j].translation[k];
        const int p = s.joints[j].parent;
        worlds[j].matrix = p >= 0 ? Mat4::multiplyAffine(worlds[size_t(p)].matrix, local) : local;
        worlds[j].rotation =
            p >= 0 ? Quat::multiply(worlds[size_t(p)].rotation, locals[j].rotation) : locals[j].rotation;
    }
    return worlds;
}

std::string number(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", std::fabs(v) < 1e-6f ? 0.0f : v);
    return buffer;
}

// Leaves out components smaller than 1e-6, so an identity transform yields an empty string.
std::string transformAttributes(const float t[3], const float r[3])
{
    std::string text;
    const char* const names[] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    for (int i = 0; i < 6; ++i)
    {
        const float v = i < 3 ? t[i] : r[i - 3];
        if (std::fabs(v) >= 1e-6f)
            text += std::string(" ") + names[i] + "=\"" + number(v) + "\"";
    }
    return text;
}

// Recurses to nest each joint's children inside its element; -1 starts with the roots. The written
// index is the position in the source, the same number the vertices refer to, whatever the nesting
// order.
void writeJoints(const sCharSource& s, const std::vector<sLocal>& bind, int parent, std::string& text)
{
    for (size_t j = 0; j < s.joints.size(); ++j)
    {
        if (s.joints[j].parent != parent)
            continue;
        text += "<Joint name=\"" + s.joints[j].name + "\" jointIndex=\"" + std::to_string(j) + "\"" +
                transformAttributes(bind[j].translation, bind[j].angles) + ">";
        writeJoints(s, bind, int(j), text);
        text += "</Joint>";
    }
}

} // namespace

// An empty poseName bakes the joints as declared; otherwise the named pose becomes the bind pose
// and also the base to which the moves of each frame are added. Joint indices are used unchecked,
// so the source should come from readCharacterSource().
bool bakeCharacter(const sCharSource& s, const std::string& name, const std::string& poseName, sBakedCharacter& out,
                   std::string& error)
{
    out = sBakedCharacter();
    const sCharPose* pose = nullptr;
    for (const sCharPose& p : s.poses)
        if (p.name == poseName)
            pose = &p;
    if (!poseName.empty() && !pose)
    {
        error = "no pose '" + poseName + "'";
        return false;
    }
    const std::vector<sLocal> bindLocals = localTransforms(s, pose, -1);
    const std::vector<sWorld> bind = worldTransforms(s, bindLocals);

    Horde3D::GeometrySource geo;
    for (const sWorld& w : bind)
    {
        // Takes a model-space vertex into the joint's own space at bind time. Without an inverse a
        // default matrix is stored, so the list still lines up with the joint indices.
        Mat4 inverse;
        if (!w.matrix.inverse(inverse))
            inverse = Mat4();
        geo.joints.push_back(inverse);
    }
    // Maps packed colours back to palette slots. A colour listed twice under one key ends up at
    // its later slot.
    std::map<uint32_t, int> slots;
    for (size_t i = 0; i < s.colours.size(); ++i)
        slots[s.colours[i].rgb] = int(i);

    std::string meshes;
    cVoxelDesc desc;
    for (const sCharPart& part : s.parts)
    {
        const sQubicleMatrix* matrix = nullptr;
        for (const sQubicleMatrix& m : s.matrices)
            if (m.name == part.matrix)
                matrix = &m;
        if (!matrix)
        {
            error = "part '" + part.matrix + "' has no matrix";
            return false;
        }
        // The part's matrix is written as a Qubicle file in memory and read back, which gives the
        // volume that the mesher takes.
        const std::vector<uint8_t> qb = writeQubicle({*matrix}, false);
        std::unique_ptr<cVoxelVolume> volume(
            desc.readQubicleVolume(qb.data(), qb.size(), name.c_str(), nullptr, false, false));
        sVoxelMeshData mesh;
        if (!volume || !buildVoxelBodyMesh(*volume, s.scale, mesh))
        {
            error = "part '" + part.matrix + "' cannot be meshed";
            return false;
        }
        const sCharJoint& joint = s.joints[size_t(part.joint)];
        const Mat4& b = bind[size_t(part.joint)].matrix;
        // The mesher counts vertices from 0 for each part while the geometry holds all parts in
        // one list, so indices are moved up by this: after 24 vertices, index 3 becomes 27.
        const uint32_t first = uint32_t(geo.positions.size());
        const size_t vertices = mesh.positions.size() / 3;
        for (size_t v = 0; v < vertices; ++v)
        {
            float p[3], n[3];
            for (int k = 0; k < 3; ++k)
            {
                // The mesher was given the scale, the pivot is still unscaled, so the pivot is
                // scaled before it is subtracted. The result is relative to the part's joint.
                p[k] = mesh.positions[v * 3 + size_t(k)] - joint.pivot[k] * s.scale;
                n[k] = float(mesh.normals[v * 3 + size_t(k)]) / 32767.0f;
            }
            std::array<float, 3> pos{}, nrm{};
            // Rigid vertices stay relative to the joint, and the mesh node below carries the
            // joint's bind transform. Skinned ones are placed in model space, where the inverse
            // joint matrices expect them.
            if (part.rigid)
            {
                std::copy(p, p + 3, pos.begin());
                std::copy(n, n + 3, nrm.begin());
            }
            else
            {
                apply(b, p, pos.data(), true);
                apply(b, n, nrm.data(), false);
            }
            geo.positions.push_back(pos);
            geo.normals.push_back(nrm);
            // The mesher's plain colours: red and green / 256 in the fractions of the first
            // coordinates, whose integer parts are the face corner; blue / 256 and the occlusion
            // in the second.
            const float u = mesh.texCoords0[v * 2], w = mesh.texCoords0[v * 2 + 1];
            // A coordinate of 3.5 splits into corner 3 and 0.5 * 256 = 128 of red. Dividing by 256
            // keeps even 255 below a whole unit, so a colour never spills into the corner.
            const float cu = std::floor(u), cv = std::floor(w);
            const uint32_t red = uint32_t(std::lround((u - cu) * 256.0f));
            const uint32_t green = uint32_t(std::lround((w - cv) * 256.0f));
            const uint32_t blue = uint32_t(std::lround(mesh.texCoords1[v * 2] * 256.0f));
            const auto slot = slots.find(red | green << 8 | blue << 16);
            // A colour that is not in the source's list falls back to slot 0.
            const int index = slot != slots.end() ? slot->second : 0;
            // The half aims at the middle of the slot, away from the neighbouring colours: slot 2
            // of 64 gives 2.5 / 64 = 0.0390625.
            geo.texCoords1.push_back({(float(index) + 0.5f) / float(kCharPaletteSize), 0.5f});
            geo.texCoords2.push_back({cu, cv});
            const float ao = std::fmax(0.0f, std::fmin(1.0f, mesh.texCoords1[v * 2 + 1]));
            geo.colors.push_back({uint8_t(std::lround(ao * 255.0f)), 255, 255, 255});
            // One joint with full weight per vertex: a part moves as a whole and its voxels do not
            // bend.
            geo.jointIndices.push_back({uint8_t(part.joint), 0, 0, 0});
            geo.weights.push_back({255, 0, 0, 0});
        }
        const uint32_t start = uint32_t(geo.indices.size());
        for (uint32_t index : mesh.indices)
            geo.indices.push_back(first + index);
        // vertREnd is inclusive, hence the - 1: 8 vertices after the first 24 are 24 to 31.
        meshes += "<Mesh name=\"" + part.matrix + "\" primType=\"0\" material=\"" + name + "_" + part.group +
                  ".material\" batchStart=\"" + std::to_string(start) + "\" batchCount=\"" +
                  std::to_string(mesh.indices.size()) + "\" vertRStart=\"" + std::to_string(first) + "\" vertREnd=\"" +
                  std::to_string(first + vertices - 1) + "\"";
        if (part.rigid)
        {
            // The node takes Euler angles, so they are recovered from the bind matrix; its
            // translation sits in elements 12 to 14.
            float angles[3];
            matrixEuler(b, angles);
            meshes += transformAttributes(&b.x[12], angles);
        }
        meshes += "/>";
    }
    if (!Horde3D::writeGeometryFile(geo, out.geometry, error))
        return false;

    out.modelText = "<Model name=\"" + name + ".h3d\" geometry=\"" + name + ".geo\">";
    writeJoints(s, bindLocals, -1, out.modelText);
    out.modelText += meshes + "</Model>\n";

    // A texture named in the source takes the palette's place and no palette is made. The vertices
    // address palette slots either way, so that texture has to follow the same layout.
    std::string texture = s.texture;
    if (texture.empty())
    {
        out.palettePath = name + ".png";
        out.palette = characterPalette(s);
        texture = out.palettePath;
    }
    for (const sCharPart& part : s.parts)
    {
        const std::string path = name + "_" + part.group + ".material";
        // Parts of one group arrive at the same path; the first writes the material and the rest
        // are skipped.
        bool done = false;
        for (const auto& m : out.materials)
            done = done || m.first == path;
        if (done)
            continue;
        out.materials.emplace_back(
            path, std::string("<Material>\n") + (part.rigid ? "" : "  <ShaderFlag name=\"_F01_Skinning\"/>\n") +
                      "  <Shader source=\"shaders/character.shader\"/>\n  <Sampler name=\"albedoMap\" map=\"" +
                      texture +
                      "\"/>\n  <Sampler name=\"noiseMap\" map=\"vehicles/Common/noise.png\"/>\n</Material>\n");
    }

    if (s.frames > 0)
    {
        Horde3D::AnimationFileData anim;
        anim.version = 2;
        anim.frameCount = uint32_t(s.frames);
        // Tracks are the joints first, then the rigid parts, both in source order. The frame loop
        // fills them by a running index and must visit them in the same order.
        for (const sCharJoint& j : s.joints)
            anim.tracks.push_back({j.name, {}});
        for (const sCharPart& p : s.parts)
            if (p.rigid)
                anim.tracks.push_back({p.matrix, {}});
        for (int f = 0; f < s.frames; ++f)
        {
            // Uses the same pose as the bind transforms, so a frame without active moves shows the
            // character exactly as it was bound.
            const std::vector<sLocal> locals = localTransforms(s, pose, f);
            const std::vector<sWorld> worlds = worldTransforms(s, locals);
            size_t t = 0;
            for (const sLocal& l : locals)
            {
                Horde3D::AnimFrame frame;
                frame.rotation[0] = l.rotation.x;
                frame.rotation[1] = l.rotation.y;
                frame.rotation[2] = l.rotation.z;
                frame.rotation[3] = l.rotation.w;
                std::copy(l.translation, l.translation + 3, frame.translation);
                anim.tracks[t++].frames.push_back(frame);
            }
            for (const sCharPart& p : s.parts)
            {
                if (!p.rigid)
                    continue;
                // Rigid meshes stand beside the joints in the model, not below them, so their
                // tracks hold the joint's world transform, while joint tracks are relative to the
                // parent.
                const sWorld& w = worlds[size_t(p.joint)];
                Horde3D::AnimFrame frame;
                frame.rotation[0] = w.rotation.x;
                frame.rotation[1] = w.rotation.y;
                frame.rotation[2] = w.rotation.z;
                frame.rotation[3] = w.rotation.w;
                std::copy(&w.matrix.x[12], &w.matrix.x[15], frame.translation);
                anim.tracks[t++].frames.push_back(frame);
            }
        }
        if (!Horde3D::writeAnimationFile(anim, out.animation, error))
            return false;
    }
    return true;
}

} // namespace tools
