/*
 * Compiles a line-based description of a particle effect into a CPyroFile and can write that as
 * bytes. Parser splits each line into words and hands them to the handler of the innermost open
 * block, which writes straight into the file's bitmaps, emitters and layers. Bitmaps are painted
 * when their block ends, and layers are linked to them by name only after the last line. The first
 * error ends the parse and is reported with its line. writeEffect runs the parser, serializes the
 * result and reads it back as a check before it reports success.
 */
#include "tools/pyro_writer/EffectText.h"

#include "engine/pyro/CArchive.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/Exceptions.h"
#include "tools/pyro_writer/SpritePainter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace tools
{

using PyroParticles::CPyroBitmap;
using PyroParticles::CPyroFile;
using Layer = PyroParticles::CPyroParticleLayer;
using Prototype = PyroParticles::CPyroParticleEmitterPrototype;

namespace
{
const float kDegree = 3.14159265f / 180;
const float kTimeScale = 50; // key lists of emitter time run in 1/50 s

// Accepts a word only if strtof uses all of it and the result is finite, so "3x", "inf" and "nan"
// are refused. The value may have been overwritten even when the answer is false.
bool number(const std::string& word, float& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    return end == word.c_str() + word.size() && std::isfinite(value);
}

// Goes through number, so "3.0" and "1e2" count as whole. The limit of 1e9 keeps the conversion
// within the range of int.
bool integer(const std::string& word, int& value)
{
    float f;
    if (!number(word, f) || f != std::floor(f) || std::fabs(f) > 1e9f)
        return false;
    value = int(f);
    return true;
}

// Takes #rrggbb or #rrggbbaa and gives channels from 0 to 1: "#ff8000" becomes 1, 128 / 255 =
// 0.502 and 0.
bool hexColor(const std::string& word, float* rgba)
{
    if (word.size() != 7 && word.size() != 9)
        return false;
    if (word[0] != '#')
        return false;
    // isxdigit is undefined for negative values, which a plain char can hold, hence the cast.
    // Checking each digit here also means that strtol below can't stop early.
    for (size_t i = 1; i < word.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(word[i])))
            return false;
    // Opaque unless the word has a fourth pair of digits, which then overwrites this in the loop.
    rgba[3] = 1;
    for (size_t c = 0; c * 2 + 1 < word.size(); ++c)
        rgba[c] = float(std::strtol(word.substr(1 + c * 2, 2).c_str(), nullptr, 16)) / 255.0f;
    return true;
}

// Tells a colour from a comment: "#" and at least three hex digits, nothing else. It is looser
// than hexColor on purpose of the split in run, so "#ff80" stays a word and is then refused as a
// colour.
bool colorLike(const std::string& word)
{
    if (word.size() < 4 || word[0] != '#')
        return false;
    for (size_t i = 1; i < word.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// A power of two has a single bit set, which n - 1 clears: 64 & 63 is 0, while 96 & 95 is 64.
bool powerOfTwo(int n)
{
    return n >= 1 && n <= 1024 && (n & (n - 1)) == 0;
}

// How the text's units become the file's: key times in seconds or in life fractions, values in
// degrees or seconds.
struct Units
{
    float time = kTimeScale;
    float value = 1;
};

// Parameters whose names end in "OverLife" have key times in fractions of a life, which are stored
// as written; the others are in seconds and are multiplied by 50. Of the values, a life of 2 s is
// stored as 100 and the listed angles become radians.
Units layerUnits(int param)
{
    Units units;
    const std::string name = Layer::GetParamName(param);
    // The length test comes first so that the start position passed to compare can't wrap below
    // zero.
    if (name.size() > 8 && name.compare(name.size() - 8, 8, "OverLife") == 0)
        units.time = 1;
    switch (param)
    {
    case Layer::Life:
        units.value = kTimeScale;
        break;
    case Layer::Spin:
    case Layer::MeshSpin:
    case Layer::Orbit:
    case Layer::ConeMin:
    case Layer::ConeMax:
        units.value = kDegree;
        break;
    default:
        break;
    }
    return units;
}

// Emitter key times keep the default factor of 50; only the three angles need their values
// converted.
Units emitterUnits(int param)
{
    Units units;
    if (param == Prototype::EmissionAngle || param == Prototype::EmissionSpread || param == Prototype::ShapeAngle)
        units.value = kDegree;
    return units;
}

// Holds the state of one parse and is meant for a single run, since nothing is cleared between
// runs. The file and the error string belong to the caller and must outlive it. Blocks, bitmaps
// and references keep raw pointers to objects inside the file, so those objects must stay where
// they are while more are added.
class Parser
{
public:
    Parser(CPyroFile& file, std::string& error) : mFile(file), mError(error) {}

    // Reads all lines first, then makes the checks that need the whole text: open blocks, bitmap
    // names, unused bitmaps and the presence of an emitter. Each of these sets mLine back to the
    // line it blames before it calls fail, except the last, which names the final line.
    bool run(const std::string& text)
    {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw))
        {
            ++mLine;
            // A word starting with '#' starts a comment unless hex digits follow ("#ff8000"; a
            // colour of the wrong length is then an error, not a comment).
            std::istringstream words(raw);
            // The first word that starts a comment ends the loop, so the rest of the line is
            // dropped with it. A line with nothing before its comment is skipped but still
            // counted.
            std::vector<std::string> w;
            std::string word;
            while (words >> word && (word[0] != '#' || colorLike(word)))
                w.push_back(word);
            if (w.empty())
                continue;
            if (!line(w))
                return false;
        }
        // Blames the line that opened the innermost open block, since the end of the text says
        // little about where "end" was forgotten.
        if (!mStack.empty())
        {
            mLine = mStack.back().line;
            return fail("this block has no 'end'");
        }
        // Done after all lines, so a layer may name a bitmap that is described further down.
        for (const Reference& r : mReferences)
        {
            const auto found = mBitmaps.find(r.name);
            if (found == mBitmaps.end())
            {
                mLine = r.line;
                return fail("no bitmap '" + r.name + "'");
            }
            r.layer->pBitmap = found->second;
            mUsed.insert(r.name);
        }
        // The map is sorted by name, so with several unused bitmaps the alphabetically first is
        // reported, not the first in the text.
        for (const auto& [name, bitmap] : mBitmaps)
            if (!mUsed.count(name))
            {
                mLine = mBitmapLines[name];
                return fail("bitmap '" + name + "' is used by no layer");
            }
        if (mFile.GetNumEmitters() == 0)
            return fail("the effect has no emitter");
        return true;
    }

private:
    enum Kind
    {
        BITMAP,
        EMITTER,
        LAYER
    };
    // What is known about one open block. Which fields count depends on kind: the bitmap fields
    // and the sprite for BITMAP, prototype for EMITTER, layer for LAYER. The pointers don't own
    // anything. A bitmap is 64 by 64 with one frame unless its lines say otherwise.
    struct Block
    {
        Block(Kind k, int l) : kind(k), line(l) {}
        Kind kind;
        int line;
        CPyroBitmap* bitmap = nullptr;
        int width = 64, height = 64, frames = 1;
        bool painted = false;
        SpriteSpec sprite;
        Prototype* prototype = nullptr;
        Layer* layer = nullptr;
    };
    // A bitmap name used by a layer, kept with its line so that a missing bitmap can be reported
    // where it was asked for.
    struct Reference
    {
        Layer* layer;
        std::string name;
        int line;
    };

    // Returns false so that a handler can report and leave in one expression, as in "number(word,
    // value) || fail(...)".
    bool fail(const std::string& message)
    {
        mError = "line " + std::to_string(mLine) + ": " + message;
        return false;
    }

    // Counts the words after the keyword, so a range of 0 to 0 means that the keyword stands
    // alone. Handlers call it before they index w[1] and beyond.
    bool expectArgs(const std::vector<std::string>& w, size_t lo, size_t hi)
    {
        if (w.size() - 1 < lo || w.size() - 1 > hi)
            return fail("'" + w[0] + "' takes " +
                        (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) + " values");
        return true;
    }

    bool numberArg(const std::string& word, float& value)
    {
        return number(word, value) || fail("'" + word + "' is not a number");
    }

    bool integerArg(const std::string& word, int& value)
    {
        return integer(word, value) || fail("'" + word + "' is not a whole number");
    }

    // A word out of a set of names, each standing for a value.
    bool choice(const std::string& word, const std::map<std::string, int>& names, const std::string& message,
                int32_t& value)
    {
        const auto found = names.find(word);
        if (found == names.end())
            return fail(message);
        value = found->second;
        return true;
    }

    // Opens the block of a named emitter or layer that was just made.
    bool open(const std::vector<std::string>& w, Prototype* prototype, Layer* layer)
    {
        // Exactly one of the two pointers is set and decides the kind. Callers have already
        // checked that w[1] exists. They also make the new emitter or layer behind that check with
        // &&, so a wrong word count adds nothing to the file.
        Block block(prototype ? EMITTER : LAYER, mLine);
        block.prototype = prototype;
        block.layer = layer;
        (prototype ? prototype->Name : layer->Name) = w[1].c_str();
        mStack.push_back(block);
        return true;
    }

    bool colorArg(const std::string& word, float* rgba)
    {
        return hexColor(word, rgba) || fail("'" + word + "' is not a colour (#rrggbb or #rrggbbaa)");
    }

    // "value" or "time:value ..." with an optional last word "smooth".
    bool keys(const std::vector<std::string>& w, const Units& units, Engine::CKeyList& list)
    {
        // Works on a copy without the keyword, so that "smooth" can be taken off the end before
        // the keys are read.
        std::vector<std::string> words(w.begin() + 1, w.end());
        bool smooth = false;
        if (!words.empty() && words.back() == "smooth")
        {
            smooth = true;
            words.pop_back();
        }
        if (words.empty())
            return fail("'" + w[0] + "' needs a value or keys of time:value");
        // Collected here first, so the parameter keeps its old keys if a word turns out bad. A
        // lone value becomes one key at time 0; both parts of a key are converted to the file's
        // units.
        std::vector<Engine::CKeyList::CKey> parsed;
        for (const std::string& word : words)
        {
            const size_t colon = word.find(':');
            Engine::CKeyList::CKey key = {0, 0};
            if (colon == std::string::npos)
            {
                if (words.size() > 1)
                    return fail("'" + w[0] + "': several keys are written time:value");
                if (!numberArg(word, key.value))
                    return false;
            }
            else if (!numberArg(word.substr(0, colon), key.time) || !numberArg(word.substr(colon + 1), key.value))
                return false;
            if (!parsed.empty() && key.time <= parsed.back().time)
                return fail("'" + w[0] + "': key times must rise");
            key.time *= units.time;
            key.value *= units.value;
            parsed.push_back(key);
        }
        list.Clear();
        Engine::CKeyList::CKey* out = list.CreateKeyList(int32_t(parsed.size()));
        for (size_t i = 0; i < parsed.size(); ++i)
            out[i] = parsed[i];
        list.SetSmooth(smooth);
        return true;
    }

    // Same form as keys, but times are stored as written and there is no "smooth". A single colour
    // is one key at time 0. With several keys each time must be greater than the one before, so
    // equal times are refused too.
    bool colorKeys(const std::vector<std::string>& w, PyroParticles::CPyroColorGradient& gradient)
    {
        if (w.size() < 2)
            return fail("'color' needs a colour or keys of time:#rrggbb");
        gradient.Keys.clear();
        for (size_t i = 1; i < w.size(); ++i)
        {
            PyroParticles::CPyroColorGradient::CKey key = {0, {1, 1, 1, 1}};
            const size_t colon = w[i].find(':');
            // A colour holds no colon, so the first one separates the time: "0.5:#ff8000" splits
            // into "0.5" and "#ff8000". Such a word starts with a digit and is therefore not
            // mistaken for a comment.
            if (colon == std::string::npos)
            {
                if (w.size() > 2)
                    return fail("'color': several keys are written time:#rrggbb");
                if (!colorArg(w[i], key.color))
                    return false;
            }
            else if (!numberArg(w[i].substr(0, colon), key.time) || !colorArg(w[i].substr(colon + 1), key.color))
                return false;
            if (!gradient.Keys.empty() && key.time <= gradient.Keys.back().time)
                return fail("'color': key times must rise");
            gradient.Keys.push_back(key);
        }
        return true;
    }

    // Looks a parameter up by the name the engine gives it, so the text uses those names and no
    // second list has to be kept in step. The answer is -1 for an unknown name.
    static int paramIndex(const std::string& name, bool layer)
    {
        const int count = layer ? int(Layer::NUM_PARAMS) : int(Prototype::NUM_PARAMS);
        for (int i = 0; i < count; ++i)
            if (name == (layer ? Layer::GetParamName(i) : Prototype::GetParamName(i)))
                return i;
        return -1;
    }

    // "end" is handled before the block kinds, so it closes any of them. With no block open, only
    // the top-level keywords are allowed.
    bool line(const std::vector<std::string>& w)
    {
        const std::string& k = w[0];
        if (k == "end")
            return end(w);
        if (mStack.empty())
            return top(w);
        switch (mStack.back().kind)
        {
        case BITMAP:
            return bitmapLine(w);
        case EMITTER:
            return emitterLine(w);
        case LAYER:
            return layerLine(w);
        }
        return fail("unexpected '" + k + "'");
    }

    bool top(const std::vector<std::string>& w)
    {
        if (w[0] == "bitmap")
        {
            if (!expectArgs(w, 1, 2))
                return false;
            if (mBitmaps.count(w[1]))
                return fail("bitmap '" + w[1] + "' is made twice");
            Block block(BITMAP, mLine);
            if (w.size() == 3)
            {
                const size_t x = w[2].find('x');
                // "64" sets both sides, "128x32" sets them apart. A side left empty, as in "64x",
                // fails because integer refuses an empty word.
                const bool ok = x == std::string::npos ? integer(w[2], block.width) && integer(w[2], block.height)
                                                       : integer(w[2].substr(0, x), block.width) &&
                                                             integer(w[2].substr(x + 1), block.height);
                if (!ok || !powerOfTwo(block.width) || !powerOfTwo(block.height))
                    return fail("bitmap sizes are powers of two up to 1024, as SIZE or WIDTHxHEIGHT");
            }
            block.bitmap = &mFile.AddBitmap();
            block.bitmap->Name = w[1].c_str();
            // Taken after the bitmap was added, so the number comes from a count that includes it.
            block.bitmap->nId = uint32_t(mFile.GetBitmaps().size());
            mBitmaps[w[1]] = block.bitmap;
            mBitmapLines[w[1]] = mLine;
            mStack.push_back(block);
            return true;
        }
        if (w[0] == "emitter")
        {
            if (!expectArgs(w, 1, 1))
                return false;
            if (mFile.FindEmitter(w[1].c_str()))
                return fail("emitter '" + w[1] + "' is made twice");
            return open(w, &mFile.AddPrototype(), nullptr);
        }
        return fail("expected 'bitmap' or 'emitter', not '" + w[0] + "'");
    }

    bool end(const std::vector<std::string>& w)
    {
        if (!expectArgs(w, 0, 0))
            return false;
        if (mStack.empty())
            return fail("'end' without a block");
        // A copy, because pop_back destroys the element while the painting below still needs it.
        Block block = mStack.back();
        mStack.pop_back();
        if (block.kind != BITMAP)
            return true;
        if (!block.painted)
            return fail("bitmap '" + std::string(block.bitmap->Name.c_str()) + "' has no 'paint' line");
        // Painting waits for the end of the block because the frame count may be given after the
        // "paint" line. The painter gets the frame number and the count, so it can vary its
        // parameters over the animation.
        for (int f = 0; f < block.frames; ++f)
        {
            SpriteImage image;
            std::string why;
            if (!paintSprite(block.sprite, block.width, block.height, f, block.frames, image, why))
                return fail(why);
            PyroParticles::CPyroBitmapFrame& frame = block.bitmap->AddFrame();
            frame.Image = encodeTga(image);
            // The longer side is 64 units: a particle of size 1 is as large as one without bitmap.
            const float longer = float(std::max(block.width, block.height));
            // A bitmap of 128 by 32 gets 64 * 128 / 128 = 64 and 64 * 32 / 128 = 16 units, which
            // keeps its proportions.
            frame.fWidth = 64 * float(block.width) / longer;
            frame.fHeight = 64 * float(block.height) / longer;
        }
        return true;
    }

    bool bitmapLine(const std::vector<std::string>& w)
    {
        Block& block = mStack.back();
        CPyroBitmap& bitmap = *block.bitmap;
        const std::string& k = w[0];
        // Only stores the painter and its parameters. Each parameter has a first and a last value;
        // a plain "name=value" sets both to the same number.
        if (k == "paint")
        {
            if (w.size() < 2)
                return fail("'paint' needs a painter");
            block.sprite.painter = w[1];
            block.painted = true;
            for (size_t i = 2; i < w.size(); ++i)
            {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos)
                    return fail("painter parameters are written name=value or name=first..last");
                const std::string value = w[i].substr(eq + 1);
                const size_t dots = value.find("..");
                float first, last;
                if (dots == std::string::npos)
                {
                    if (!numberArg(value, first))
                        return false;
                    last = first;
                }
                else if (!numberArg(value.substr(0, dots), first) || !numberArg(value.substr(dots + 2), last))
                    return false;
                block.sprite.params[w[i].substr(0, eq)] = {first, last};
            }
            // Unknown painters and parameters are found now, not when the block ends.
            SpriteImage probe;
            std::string why;
            return paintSprite(block.sprite, 1, 1, 0, 1, probe, why) || fail(why);
        }
        // The chain of && stops at the first failure, which has then already set the error; the
        // range is tested only once the number has been read.
        if (k == "frames")
            return expectArgs(w, 1, 1) && integerArg(w[1], block.frames) &&
                   (block.frames >= 1 && block.frames <= 64 ? true : fail("a bitmap has 1 to 64 frames"));
        if (k == "fps")
            return expectArgs(w, 1, 1) && numberArg(w[1], bitmap.fFrameRate);
        if (k == "loops")
            return expectArgs(w, 1, 1) && integerArg(w[1], bitmap.nLoopCount);
        if (k == "random_start" || k == "ping_pong" || k == "reverse")
        {
            if (!expectArgs(w, 0, 0))
                return false;
            (k == "random_start" ? bitmap.bRandomStartFrame
             : k == "ping_pong"  ? bitmap.bPingPong
                                 : bitmap.bReverse) = true;
            return true;
        }
        return fail("unknown bitmap setting '" + k + "'");
    }

    // Handles top-level emitters and those inside a layer alike; having a parent layer tells them
    // apart, since "3d" is for the first and "attach" for the second. Fixed keywords are tried
    // first, and any other word is looked up as a parameter.
    bool emitterLine(const std::vector<std::string>& w)
    {
        Prototype& prototype = *mStack.back().prototype;
        const bool sub = prototype.GetParentLayer() != nullptr;
        const std::string& k = w[0];
        if (k == "layer")
            return expectArgs(w, 1, 1) && open(w, nullptr, &prototype.AddLayer());
        if (k == "3d")
        {
            if (sub)
                return fail("'3d' belongs to a top-level emitter; sub-emitters follow it");
            prototype.b3D = true;
            return expectArgs(w, 0, 0);
        }
        if (k == "shape")
        {
            static const std::map<std::string, int> shapes = {{"point", Prototype::SHAPE_POINT},
                                                              {"line", Prototype::SHAPE_LINE},
                                                              {"ellipse", Prototype::SHAPE_ELLIPSE},
                                                              {"disc", Prototype::SHAPE_FILLED_ELLIPSE},
                                                              {"rectangle", Prototype::SHAPE_RECTANGLE}};
            return expectArgs(w, 1, 1) &&
                   choice(w[1], shapes, "shapes are point, line, ellipse, disc and rectangle", prototype.nShape);
        }
        if (k == "grid")
        {
            if (!expectArgs(w, 1, 2) || !integerArg(w[1], prototype.nGridCount1))
                return false;
            // One number makes a square grid: "grid 4" gives 4 by 4, and a second number replaces
            // the other count.
            prototype.nGridCount2 = prototype.nGridCount1;
            if (w.size() == 3 && !integerArg(w[2], prototype.nGridCount2))
                return false;
            if (prototype.nGridCount1 < 1 || prototype.nGridCount2 < 1 || prototype.nGridCount1 > 256 ||
                prototype.nGridCount2 > 256)
                return fail("grid counts are 1 to 256");
            prototype.bGrid = true;
            return true;
        }
        if (k == "reverse" || k == "both_sides")
        {
            if (!expectArgs(w, 0, 0))
                return false;
            (k == "reverse" ? prototype.bReverse : prototype.bBothSides) = true;
            return true;
        }
        if (k == "attach")
        {
            if (!sub)
                return fail("'attach' belongs to a sub-emitter");
            static const std::map<std::string, int> modes = {{"birth", Prototype::ATTACH_BIRTH},
                                                             {"death", Prototype::ATTACH_DEATH}};
            return expectArgs(w, 1, 1) &&
                   choice(w[1], modes, "a sub-emitter attaches at 'birth' or 'death'", prototype.nAttachMode);
        }
        if (k == "blend_color")
            return expectArgs(w, 1, 1) && colorArg(w[1], prototype.BlendColor);
        if (k == "air")
            return expectArgs(w, 2, 2) && numberArg(w[1], prototype.AirVector[0]) &&
                   numberArg(w[2], prototype.AirVector[1]);
        if (k == "stored_value")
            return expectArgs(w, 1, 1) && numberArg(w[1], prototype.fStoredValue);
        const int param = paramIndex(k, false);
        if (param >= 0)
            return keys(w, emitterUnits(param), prototype.Params[param]);
        // A word that exists in the other kind of block gets its own message, as the likely
        // mistake is a line in the wrong block.
        if (paramIndex(k, true) >= 0)
            return fail("'" + k + "' is a layer parameter");
        return fail("unknown emitter setting '" + k + "'");
    }

    // Works like emitterLine for the settings of a layer. An "emitter" line opens a sub-emitter on
    // the stack, so emitters and layers can nest to any depth and "end" returns to the layer
    // around them.
    bool layerLine(const std::vector<std::string>& w)
    {
        Layer& layer = *mStack.back().layer;
        const std::string& k = w[0];
        // Each word maps to a pointer to a bool member, so a new switch needs only an entry here.
        // These words can only turn a member on.
        static const std::map<std::string, bool Layer::*> flags = {{"flip_u", &Layer::bFlipU},
                                                                   {"flip_v", &Layer::bFlipV},
                                                                   {"immortal", &Layer::bImmortal},
                                                                   {"random_spin", &Layer::bRandomSpinDirection},
                                                                   {"random_orbit", &Layer::bRandomOrbitDirection},
                                                                   {"newest_first", &Layer::bNewestFirst}};
        if (const auto flag = flags.find(k); flag != flags.end())
        {
            layer.*(flag->second) = true;
            return expectArgs(w, 0, 0);
        }
        if (k == "separate_size")
        {
            layer.bLinkedSize = false;
            return expectArgs(w, 0, 0);
        }
        if (k == "emitter")
            return expectArgs(w, 1, 1) && open(w, &layer.AddSubEmitter(), nullptr);
        if (k == "bitmap")
        {
            if (!expectArgs(w, 1, 1))
                return false;
            layer.pBitmap = nullptr;
            // The name is only noted, because the bitmap may not exist yet; run fills the pointer
            // later. "none" asks for no bitmap and so leaves no reference.
            if (w[1] != "none")
                mReferences.push_back({&layer, w[1], mLine});
            return true;
        }
        if (k == "blend" || k == "source")
        {
            if (!expectArgs(w, 1, 1))
                return false;
            // Both keywords choose between two words, and the first of the pair stands for true:
            // "additive" for blend, "alpha" for source.
            const std::string a = k == "blend" ? "additive" : "alpha";
            const std::string b = k == "blend" ? "alpha" : "one";
            if (w[1] != a && w[1] != b)
                return fail("'" + k + "' is '" + a + "' or '" + b + "'");
            (k == "blend" ? layer.bAdditive : layer.bAlphaSource) = w[1] == a;
            return true;
        }
        if (k == "direction")
        {
            static const std::map<std::string, int> modes = {{"relative", Layer::DIRECTION_RELATIVE},
                                                             {"random", Layer::DIRECTION_RANDOM},
                                                             {"fixed", Layer::DIRECTION_FIXED}};
            // The angle is optional. It is a whole number and is stored as written, not turned
            // into radians like the angles under "axes".
            return expectArgs(w, 1, 2) &&
                   choice(w[1], modes, "directions are relative, random and fixed", layer.nDirectionMode) &&
                   (w.size() == 2 || integerArg(w[2], layer.nDirectionAngle));
        }
        if (k == "burst")
        {
            layer.bBurst = true;
            return expectArgs(w, 1, 1) && integerArg(w[1], layer.nBurstCount);
        }
        if (k == "attachment")
            return expectArgs(w, 1, 1) && numberArg(w[1], layer.fAttachment);
        if (k == "orientation")
        {
            static const std::map<std::string, int> types = {{"axes", Layer::ORIENTATION_AXES},
                                                             {"camera", Layer::ORIENTATION_CAMERA},
                                                             {"direction", Layer::ORIENTATION_DIRECTION}};
            return expectArgs(w, 1, 1) &&
                   choice(w[1], types, "orientations are camera, direction and axes", layer.nOrientation);
        }
        if (k == "axes")
        {
            if (!expectArgs(w, 3, 3))
                return false;
            for (int i = 0; i < 3; ++i)
            {
                if (!numberArg(w[size_t(i) + 1], layer.AxisAngles[i]))
                    return false;
                // Written in degrees, stored in radians: 90 becomes about 1.571.
                layer.AxisAngles[i] *= kDegree;
            }
            return true;
        }
        if (k == "pivot")
            return expectArgs(w, 2, 2) && numberArg(w[1], layer.Pivot[0]) && numberArg(w[2], layer.Pivot[1]);
        if (k == "color")
            return colorKeys(w, layer.Color);
        if (k == "color_repeat")
            return expectArgs(w, 1, 1) && integerArg(w[1], layer.Color.nRepeat);
        if (k == "color_random")
        {
            layer.Color.bRandom = true;
            return expectArgs(w, 0, 0);
        }
        const int param = paramIndex(k, true);
        if (param >= 0)
            return keys(w, layerUnits(param), layer.Params[param]);
        if (paramIndex(k, false) >= 0)
            return fail("'" + k + "' is an emitter parameter");
        return fail("unknown layer setting '" + k + "'");
    }

    CPyroFile& mFile;
    std::string& mError;
    // The current line, counted from 1, which fail puts in front of its message.
    int mLine = 0;
    // Open blocks, outermost first. The last one decides how the next line is read.
    std::vector<Block> mStack;
    std::map<std::string, CPyroBitmap*> mBitmaps;
    std::map<std::string, int> mBitmapLines;
    // Names that some layer refers to, filled while references are resolved and then compared with
    // mBitmaps.
    std::set<std::string> mUsed;
    std::vector<Reference> mReferences;
};
} // namespace

// Fills the file as it goes, so after a failure it may hold part of the effect and should not be
// used.
bool parseEffectText(const std::string& text, CPyroFile& file, std::string& error)
{
    return Parser(file, error).run(text);
}

// The bytes are assigned before they are read back, so they count only if this returns true. Parse
// errors carry a line number; the messages of exceptions thrown while writing or reading are
// passed on as they are.
bool writeEffect(const std::string& text, std::vector<uint8_t>& bytes, std::string& error)
{
    PyroParticles::CPyroFile file(nullptr);
    if (!parseEffectText(text, file, error))
        return false;
    try
    {
        Engine::CMemoryFile memory;
        Engine::CArchive archive(memory);
        file.Serialize(archive);
        bytes.assign(memory.GetData(), memory.GetData() + memory.GetSize());

        // Read back as a game would, with a library that keeps every bitmap.
        PyroParticles::CPyroParticleLibrary library(PyroParticles::PYRO_LIBRARY_KEEP_UNUSED_BITMAPS);
        Engine::CMemoryFile written(bytes.data(), int64_t(bytes.size()));
        Engine::CArchive reader(written);
        PyroParticles::CPyroFile read(&library);
        read.Deserialize(reader);
        // Reading without an exception isn't enough: bytes left over mean that writer and reader
        // disagree about the format.
        if (written.Tell() != written.GetSize())
            throw PyroParticles::CPyroException("the written file has bytes the reader does not take");
    }
    catch (const PyroParticles::CPyroException& e)
    {
        error = e.GetMessage();
        return false;
    }
    catch (const Engine::CException& e)
    {
        error = e.GetMessage();
        return false;
    }
    return true;
}

} // namespace tools
