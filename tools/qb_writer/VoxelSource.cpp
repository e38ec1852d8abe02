/*
 * Turns a text of line commands into voxel matrices. compileVoxelSource hands the text to compile,
 * which reads it once from top to bottom and keeps its state in one sCompiler: the colour keys
 * declared so far, the volumes and the line number. Drawing commands work on the volume declared
 * last, so a matrix line must come before them, and a later command draws over an earlier one. The
 * first bad line ends the run with a message that names it. Only after a full run are the volumes'
 * face flags updated and their words copied to the caller.
 */
#include "tools/qb_writer/VoxelSource.h"

#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

namespace tools
{

namespace
{
// Writes the word 0 wherever it is drawn. It cannot be declared as a colour, and in rows it
// differs from '.' and space, which leave the cell as it was.
const char kClear = '-';

struct sCompiler
{
    // Shared by all matrices of the text. Declaring a key again changes what later commands draw,
    // while cells already drawn keep their old word.
    std::map<char, uint32_t> colours;
    // In order of declaration, which is also the order of the output. The last one is drawn to, so
    // an earlier matrix cannot be taken up again.
    std::vector<std::pair<std::string, std::unique_ptr<cVoxelVolume>>> volumes;
    std::string error;
    int line = 0;

    // The constant false lets a caller return the failure directly. It replaces any message set
    // before, which is why callers test error first when a more exact message may already be
    // there.
    bool fail(const std::string& message)
    {
        error = "line " + std::to_string(line) + ": " + message;
        return false;
    }
    cVoxelVolume* current() { return volumes.empty() ? nullptr : volumes.back().second.get(); }

    // The word a key paints: 0 for the clear key.
    bool wordOf(const std::string& key, uint32_t& word)
    {
        if (key.size() != 1)
            return fail("a colour key is one character: '" + key + "'");
        if (key[0] == kClear)
        {
            word = 0;
            return true;
        }
        auto it = colours.find(key[0]);
        if (it == colours.end())
            return fail(std::string("unknown colour '") + key + "'");
        word = it->second;
        return true;
    }
    // With paintOnly, a cell for which getVoxel returns false is left alone, so paint recolours
    // blocks but adds none.
    void set(int x, int y, int z, uint32_t word, bool paintOnly = false)
    {
        cVoxelVolume* v = current();
        uint32_t old = 0;
        if (paintOnly && !v->getVoxel(x, y, z, old))
            return;
        v->setVoxel(x, y, z, word);
    }
};

// The whole token must be a number, so "12x" and "1.5" are refused. A number too long for strtol
// comes back as the largest or smallest long and fails the range test. The range also keeps later
// sums of coordinates far from overflowing an int; out is untouched on failure.
bool parseInt(const std::string& token, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    if (token.empty() || *end != '\0' || v < -100000 || v > 100000)
        return false;
    out = int(v);
    return true;
}

// Unlike parseInt, this writes out even when it returns false, so the value counts only after
// true.
bool parseFloat(const std::string& token, float& out)
{
    char* end = nullptr;
    out = std::strtof(token.c_str(), &end);
    return !token.empty() && *end == '\0';
}

// A view of rows: row i, column j is the cell (u = u0 + j, v = vTop - i) of a plane, extruded
// over [w0, w1] along the third axis; `axes` maps (u, v, w) to x, y, z.
struct sPlane
{
    // Axis numbers: 0 is x, 1 is y, 2 is z. The three differ, so together they fill each entry of
    // a cell.
    int uAxis, vAxis, wAxis;
};
// The keys are the command names too: compile looks a command up here to see whether rows follow
// it.
const std::map<std::string, sPlane> kPlanes = {
    {"side", {2, 1, 0}},  // columns along z, rows down y, extruded over x
    {"front", {0, 1, 2}}, // columns along x, rows down y, extruded over z
    {"top", {0, 2, 1}},   // columns along x, rows down z, extruded over y
};
} // namespace

namespace
{
bool compile(sCompiler& c, const std::string& text)
{
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw))
    {
        ++c.line;
        // Only command lines lose their comments. The rows of a plane are read further down
        // without this step, so a '#' there is taken as a colour key and refused.
        const size_t hash = raw.find('#');
        std::istringstream words(hash == std::string::npos ? raw : raw.substr(0, hash));
        std::vector<std::string> t;
        for (std::string w; words >> w;)
            t.push_back(w);
        if (t.empty())
            continue;
        const std::string& cmd = t[0];
        // Reads count numbers starting at token first. Extra tokens are not noticed here, so each
        // caller compares the size of t itself.
        auto ints = [&](size_t first, size_t count, int* out) {
            if (t.size() < first + count)
                return c.fail(cmd + ": expected " + std::to_string(count) + " numbers");
            for (size_t i = 0; i < count; ++i)
                if (!parseInt(t[first + i], out[i]))
                    return c.fail(cmd + ": not a whole number: '" + t[first + i] + "'");
            return true;
        };
        auto floats = [&](size_t first, size_t count, float* out) {
            if (t.size() < first + count)
                return c.fail(cmd + ": expected " + std::to_string(count) + " numbers");
            for (size_t i = 0; i < count; ++i)
                if (!parseFloat(t[first + i], out[i]))
                    return c.fail(cmd + ": not a number: '" + t[first + i] + "'");
            return true;
        };
        auto needMatrix = [&]() { return c.current() != nullptr || c.fail(cmd + " before any matrix"); };

        if (cmd == "colour")
        {
            if (t.size() < 3 || t.size() > 4 || t[1].size() != 1 || t[2].size() != 6 ||
                t[2].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return c.fail("colour: expected a key character, RRGGBB and optionally 'glass'");
            const char key = t[1][0];
            if (key == kClear || key == '.')
                return c.fail(std::string("colour: '") + key + "' cannot be a colour key");
            if (t.size() == 4 && t[3] != "glass")
                return c.fail("colour: unknown option '" + t[3] + "'");
            // The digits were checked above, so strtoul cannot stop early. For example ff8000
            // becomes 0x0080FF: ff moves to the low byte, 80 stays in the middle and 00 goes on
            // top.
            const uint32_t rgb = uint32_t(std::strtoul(t[2].c_str(), nullptr, 16));
            // Written red first; words keep red in the low byte.
            const uint32_t color = (rgb >> 16) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
            // Without the solid bit, black (000000) would be the same word 0 that the clear key
            // writes.
            c.colours[key] = color | kVoxelSolid | (t.size() == 4 ? kVoxelGlass : 0u);
        }
        else if (cmd == "matrix")
        {
            int v[6];
            if (t.size() != 8 || !ints(2, 6, v))
                return c.fail("matrix: expected a name, the lowest cell and the size");
            if (t[1].size() > 255)
                return c.fail("matrix: the name is longer than 255 bytes");
            // Only the sizes, v[3] to v[5], are limited; the lowest cell in v[0] to v[2] may be
            // negative.
            for (int i = 3; i < 6; ++i)
                if (v[i] < 1 || v[i] > kMaxVoxelVolumeAxis)
                    return c.fail("matrix: sizes run from 1 to " + std::to_string(kMaxVoxelVolumeAxis));
            c.volumes.emplace_back(t[1], std::make_unique<cVoxelVolume>(v[0], v[1], v[2], v[3], v[4], v[5]));
        }
        else if (cmd == "box" || cmd == "paint")
        {
            int v[6];
            uint32_t word = 0;
            // The checks run left to right and stop at the first failure. A wrong token count is
            // the one that leaves no message, so the general one is added only while error is
            // empty.
            if (!needMatrix() || t.size() != 8 || !c.wordOf(t[1], word) || !ints(2, 6, v))
                return c.error.empty() ? c.fail(cmd + ": expected a colour and two corners") : false;
            // The corners may come in either order and both belong to the box: 0 0 0 to 1 0 0 is
            // two cells.
            for (int z = std::min(v[2], v[5]); z <= std::max(v[2], v[5]); ++z)
                for (int y = std::min(v[1], v[4]); y <= std::max(v[1], v[4]); ++y)
                    for (int x = std::min(v[0], v[3]); x <= std::max(v[0], v[3]); ++x)
                        c.set(x, y, z, word, cmd == "paint");
        }
        else if (cmd == "ellipsoid")
        {
            float f[6];
            uint32_t word = 0;
            if (!needMatrix() || t.size() != 8 || !c.wordOf(t[1], word) || !floats(2, 6, f))
                return c.error.empty() ? c.fail("ellipsoid: expected a colour, a centre and three radii") : false;
            // The radii are divisors below.
            if (f[3] <= 0 || f[4] <= 0 || f[5] <= 0)
                return c.fail("ellipsoid: radii must be above 0");
            cVoxelVolume* v = c.current();
            // Walking the volume's own cells, not the ellipsoid's extent, cuts off whatever
            // reaches outside the matrix.
            for (int z = v->getOriginZ(); z < v->getOriginZ() + v->getSizeZ(); ++z)
                for (int y = v->getOriginY(); y < v->getOriginY() + v->getSizeY(); ++y)
                    for (int x = v->getOriginX(); x < v->getOriginX() + v->getSizeX(); ++x)
                    {
                        // A cell counts by its centre, hence the 0.5. With centre 1 1 1 and radii
                        // 1 1 1, cells 0 and 1 on each axis lie 0.5 away, giving 0.75 in sum, so
                        // they are filled; cell 2 lies 1.5 away and is not.
                        const float dx = (float(x) + 0.5f - f[0]) / f[3], dy = (float(y) + 0.5f - f[1]) / f[4],
                                    dz = (float(z) + 0.5f - f[2]) / f[5];
                        if (dx * dx + dy * dy + dz * dz <= 1.0f)
                            c.set(x, y, z, word);
                    }
        }
        else if (cmd == "cylinder")
        {
            float f[3];
            int range[2];
            uint32_t word = 0;
            // Token 2 is the axis, 3 and 4 the centre across it, 5 the radius, 6 and 7 the range
            // along it.
            if (!needMatrix() || t.size() != 8 || !c.wordOf(t[1], word) || !floats(3, 3, f) || !ints(6, 2, range))
                return c.error.empty() ? c.fail("cylinder: expected a colour, an axis, a centre, a radius and a range")
                                       : false;
            const int axis = t[2] == "x" ? 0 : t[2] == "y" ? 1 : t[2] == "z" ? 2 : -1;
            if (axis < 0)
                return c.fail("cylinder: the axis is x, y or z");
            // The two axes across the cylinder, in x, y, z order: y and z for x, x and z for y, x
            // and y for z. The centre is given in that order.
            const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
            cVoxelVolume* v = c.current();
            const int lo[3] = {v->getOriginX(), v->getOriginY(), v->getOriginZ()};
            const int hi[3] = {lo[0] + v->getSizeX(), lo[1] + v->getSizeY(), lo[2] + v->getSizeZ()};
            // The range includes both ends and is cut to the volume; hi is one past the last cell,
            // hence the - 1.
            for (int i = std::max(std::min(range[0], range[1]), lo[axis]);
                 i <= std::min(std::max(range[0], range[1]), hi[axis] - 1); ++i)
                for (int p = lo[a]; p < hi[a]; ++p)
                    for (int q = lo[b]; q < hi[b]; ++q)
                    {
                        const float dp = float(p) + 0.5f - f[0], dq = float(q) + 0.5f - f[1];
                        if (dp * dp + dq * dq > f[2] * f[2])
                            continue;
                        int cell[3];
                        cell[axis] = i;
                        cell[a] = p;
                        cell[b] = q;
                        c.set(cell[0], cell[1], cell[2], word);
                    }
        }
        else if (kPlanes.count(cmd))
        {
            int v[4];
            if (!needMatrix() || t.size() != 5 || !ints(1, 4, v))
                return c.error.empty()
                           ? c.fail(cmd + ": expected the extrusion range, the top row and the first column")
                           : false;
            const sPlane plane = kPlanes.at(cmd);
            int row = 0;
            bool ended = false;
            // Rows come from the same stream as commands, so the outer loop goes on after 'end'.
            // Counting the lines here keeps later messages on the right line.
            while (std::getline(in, raw))
            {
                ++c.line;
                // Only the end of the row is trimmed. Leading spaces stay, as each one moves the
                // keys after it by a column.
                const size_t last = raw.find_last_not_of(" \t\r");
                const std::string rowText = last == std::string::npos ? std::string() : raw.substr(0, last + 1);
                if (rowText.find_first_not_of(" \t") != std::string::npos &&
                    rowText.substr(rowText.find_first_not_of(" \t")) == "end")
                {
                    ended = true;
                    break;
                }
                for (size_t j = 0; j < rowText.size(); ++j)
                {
                    const char ch = rowText[j];
                    // A tab is not skipped: one before a key is looked up as a colour and fails.
                    if (ch == ' ' || ch == '.')
                        continue;
                    uint32_t word = 0;
                    if (!c.wordOf(std::string(1, ch), word))
                        return false;
                    for (int w = std::min(v[0], v[1]); w <= std::max(v[0], v[1]); ++w)
                    {
                        int cell[3];
                        // With "front 0 0 5 -2", the character at column 3 of row 1 goes to x = -2
                        // + 3 = 1, y = 5 - 1 = 4, z = 0.
                        cell[plane.uAxis] = v[3] + int(j);
                        cell[plane.vAxis] = v[2] - row;
                        cell[plane.wAxis] = w;
                        c.set(cell[0], cell[1], cell[2], word);
                    }
                }
                // An empty row counts as well and leaves its layer as it was.
                ++row;
            }
            if (!ended)
                return c.fail(cmd + ": rows without 'end'");
        }
        else if (cmd == "surface" || cmd == "sprinkle")
        {
            // surface K DEPTH: the top DEPTH blocks of every column (along y) become K.
            // sprinkle K PERCENT SEED: the top block of a repeatable random PERCENT of the columns.
            int v[2];
            uint32_t word = 0;
            const size_t count = cmd == "surface" ? 1 : 2;
            if (!needMatrix() || t.size() != 2 + count || !c.wordOf(t[1], word) || !ints(2, count, v))
                return c.error.empty() ? c.fail(cmd + ": expected a colour and " +
                                                (count == 1 ? std::string("a depth") : "a percentage and a seed"))
                                       : false;
            cVoxelVolume* vol = c.current();
            for (int z = vol->getOriginZ(); z < vol->getOriginZ() + vol->getSizeZ(); ++z)
                for (int x = vol->getOriginX(); x < vol->getOriginX() + vol->getSizeX(); ++x)
                {
                    if (cmd == "sprinkle")
                    {
                        // Unsigned arithmetic wraps, so negative coordinates work too. The result
                        // depends only on x, z and the seed, so the same text picks the same
                        // columns on each run.
                        uint32_t h = uint32_t(x) * 374761393u + uint32_t(z) * 668265263u + uint32_t(v[1]) * 2246822519u;
                        h = (h ^ (h >> 13)) * 1274126177u;
                        // The remainder runs from 0 to 99: 0 percent picks no column and 100 picks
                        // all of them.
                        if (int((h ^ (h >> 16)) % 100u) >= v[0])
                            continue;
                    }
                    int left = cmd == "surface" ? v[0] : 1;
                    uint32_t old = 0;
                    // Gaps do not use up the depth: with blocks at y 5, 3 and 2, a depth of 2
                    // recolours 5 and 3. With the clear key those blocks are removed instead.
                    for (int y = vol->getOriginY() + vol->getSizeY() - 1; y >= vol->getOriginY() && left > 0; --y)
                        if (vol->getVoxel(x, y, z, old))
                        {
                            c.set(x, y, z, word);
                            --left;
                        }
                }
        }
        else if (cmd == "mirror")
        {
            if (!needMatrix() || t.size() != 2 || (t[1] != "x" && t[1] != "y" && t[1] != "z"))
                return c.error.empty() ? c.fail("mirror: expected x, y or z") : false;
            const int axis = t[1][0] - 'x';
            cVoxelVolume* v = c.current();
            const int lo[3] = {v->getOriginX(), v->getOriginY(), v->getOriginZ()};
            const int size[3] = {v->getSizeX(), v->getSizeY(), v->getSizeZ()};
            // The lower half is copied onto the upper half.
            for (int z = 0; z < size[2]; ++z)
                for (int y = 0; y < size[1]; ++y)
                    for (int x = 0; x < size[0]; ++x)
                    {
                        int cell[3] = {x, y, z};
                        // Reads stay in the lower half and writes in the upper, so no copied cell
                        // is read again. Of an odd size the middle layer is kept: with size 5,
                        // cells 0 and 1 go to 4 and 3. Empty cells are copied as well and erase
                        // what was above.
                        if (cell[axis] >= size[axis] / 2)
                            continue;
                        int to[3] = {x, y, z};
                        to[axis] = size[axis] - 1 - cell[axis];
                        const uint32_t word = v->getVoxels()[v->indexOf(lo[0] + x, lo[1] + y, lo[2] + z)];
                        v->setVoxel(lo[0] + to[0], lo[1] + to[1], lo[2] + to[2], word);
                    }
        }
        else
            return c.fail("unknown command '" + cmd + "'");
    }
    return true;
}
} // namespace

// On failure matrices keeps its former content and only error is set. A text that declares no
// matrix succeeds with an empty list.
bool compileVoxelSource(const std::string& text, std::vector<sQubicleMatrix>& matrices, std::string& error)
{
    sCompiler c;
    if (!compile(c, text))
    {
        error = c.error;
        return false;
    }
    matrices.clear();
    for (auto& [name, volume] : c.volumes)
    {
        // Must follow the last drawing command and come before the words are copied below, or the
        // output would miss the update.
        volume->updateFaceFlags();
        sQubicleMatrix m;
        m.name = name;
        m.sizeX = volume->getSizeX();
        m.sizeY = volume->getSizeY();
        m.sizeZ = volume->getSizeZ();
        m.posX = volume->getOriginX();
        m.posY = volume->getOriginY();
        m.posZ = volume->getOriginZ();
        m.words.assign(volume->getVoxels(), volume->getVoxels() + volume->getVoxelCount());
        matrices.push_back(std::move(m));
    }
    error.clear();
    return true;
}

} // namespace tools
