/*
 * Checks how binary effect files are read, written and refused, and how long the textures and
 * particle memory behind them live. The usual path starts with Options, from which Writer produces
 * the bytes of a file while noting the value it gave to the key lists of the top records. Library
 * then loads those bytes against a recording device, and the test compares the loaded objects with
 * the noted values or the error text with a literal. A Writer has to produce its file before its
 * maps are read. Loaded files are released before the library that made them is deleted.
 */
#include "engine/pyro/CArchive.h"
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/Files.h"
#include "engine/pyro/tests/EffectFixture.h"
#include "engine/pyro/tests/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using pyro_test::Bytes;
using pyro_test::constant;
using pyro_test::keyList;
using pyro_test::MemoryStream;
using pyro_test::RecordingDevice;
using namespace PyroParticles;

namespace
{
// The fixture: written field by field in the order of the effect file's tables, with a distinct
// constant in every key list so that each one can be found again after reading.
struct Options
{
    // Decides which fields Writer emits. 0x25000 adds the shape height, the second grid count and
    // the random start byte, 0x26000 the SizeY lists, 0x27000 the opacity variation, and 0x28000
    // adds the external flags and moves the frame count behind the bitmap's name and id.
    int32_t version = 0x28000;
    int32_t orientation = 1;     // of the top layer
    bool unknownMesh = false;    // the top layer lists mesh id 5, which no mesh has
    bool externalFrames = false; // bitmap "spark" keeps its frames in "sparks.bmf"
    // With 1, the layer of "burst" holds one "trail" whose own layer has no sub-emitters; 0 would
    // write no "trail" at all.
    int nesting = 1;             // sub-emitter levels under the top prototype
};

// Key-list names in the order a layer record stores them.
const std::vector<std::string> kLayerLists1 = {"Life",          "SizeX",          "Spin",
                                               "Velocity",      "Rate",           "Opacity",
                                               "Noise",         "LifeVariation",  "SizeXVariation",
                                               "RateVariation", "NoiseVariation", "VelocityVariation",
                                               "SizeXOverLife", "NoiseOverLife",  "VelocityOverLife",
                                               "SpinOverLife"};
// Written from version 0x26000 on. In older files these three lists are missing, and the reader is
// expected to fill them from their SizeX counterparts.
const std::vector<std::string> kLayerLists2 = {"SizeY", "SizeYVariation", "SizeYOverLife"};
const std::vector<std::string> kLayerLists3 = {"Weight",       "WeightOverLife", "WeightVariation", "Air",
                                               "AirVariation", "AirOverLife",    "OpacityOverLife"};
const std::vector<std::string> kLayerLists5 = {"Reserved", "ReservedVariation", "Spare3"};
const std::vector<std::string> kLayerLists6 = {"ConeMin",      "ConeMax", "Orbit",         "Attraction",
                                               "Spare1",       "Spare2",  "OrbitOverLife", "AttractionOverLife",
                                               "SpinVariation"};
const std::vector<std::string> kLayerLists7 = {"MeshSpin", "MeshSpinVariation", "MeshSpinOverLife"};
// And a prototype record.
const std::vector<std::string> kPrototypeLists1 = {"LifeFactor",     "SizeFactor",    "RateFactor",    "SpinFactor",
                                                   "VelocityFactor", "OpacityFactor", "NoiseFactor",   "EmissionAngle",
                                                   "EmissionSpread", "WeightFactor",  "ParticleScale", "ShapeAngle",
                                                   "ShapeWidth"};
const std::vector<std::string> kPrototypeLists3 = {"OrbitFactor", "AttractionFactor", "MeshSpinFactor"};

// Produces one effect file. It keeps a reference to the options, so they must outlive it, and it
// appends to a single buffer, so file() is good for one call: a second would put another file
// behind the first.
class Writer
{
public:
    explicit Writer(const Options& options) : o(options) {}

    // Each list gets the next value; expected[name] remembers it for the checks.
    void lists(const std::vector<std::string>& names, std::map<std::string, float>& expected)
    {
        // The counter also moves on for Rate and Velocity, which don't use it, so a list's value
        // follows from its position. In a newest file LifeFactor gets 1000, ShapeWidth 1012 and
        // ShapeHeight 1013, and the top layer's Life gets 1017. A list read from the wrong place
        // therefore shows up as a wrong number.
        for (const std::string& name : names)
        {
            if (name == "Rate")
                keyList(b, {{0, 5}, {1, 5}}); // two equal keys: read as the constant 5
            else if (name == "Velocity")
                keyList(b, {{0, 5}, {1, 6}}, true); // stays two keys, smooth
            else
                constant(b, next);
            // Remembers the value of the first key. For Velocity, with keys 5 and 6, that is 5,
            // and the test checks the second key separately.
            expected[name] = name == "Rate" ? 5 : name == "Velocity" ? 5 : next;
            next += 1;
        }
    }

    void layer(const std::string& name, bool hasBitmap, uint32_t bitmapId, int subLevels,
               std::map<std::string, float>& expected, int32_t orientation, bool unknownMesh)
    {
        // The bitmap id follows only when this word is 1, so the flag and the id have to be
        // written as a pair.
        b.le32(hasBitmap ? 1 : 0); // has bitmap
        if (hasBitmap)
            b.le32(bitmapId); // bitmap id
        // A length byte of 255 announces a 16-bit length, which is why the one-byte form ends at
        // 254. The 300-letter name of the top layer takes this branch and is stored as 255, 44, 1
        // and then the letters.
        if (name.size() > 254)
            b.u8(255).le16(uint32_t(name.size())).text(name); // name, u16 length form
        else
            b.str(name);
        b.le32(0);                            // additive
        b.le32(2);                            // direction mode: fixed
        // The cast stores the two's complement of -30, and the test expects the reader to give
        // back a signed -30.
        b.le32(uint32_t(-30));                // direction angle
        b.le32(1);                            // flip u
        b.le32(0);                            // flip v
        // Bit 8 is the one left clear among the low six, and the newest-file test expects
        // bLinkedSize to be false while the other five layer flags are true.
        b.le32(0xFFC0 | 1 | 2 | 4 | 16 | 32); // layer flags: all five, and bits that are ignored
        b.le32(2);                            // colour gradient: two keys
        // A colour key is its time followed by four components. These two are (1, 0.5, 0, 1) at
        // time 0 and (0, 0, 1, 0.25) at time 1.
        b.f32(0).f32(1).f32(0.5f).f32(0).f32(1);
        b.f32(1).f32(0).f32(0).f32(1).f32(0.25f);
        b.le32(3); // repeat
        b.le32(1); // random
        lists(kLayerLists1, expected);
        if (o.version >= 0x26000)
            lists(kLayerLists2, expected);
        lists(kLayerLists3, expected);
        if (o.version >= 0x27000)
            lists({"OpacityVariation"}, expected);
        b.f32(0.75f); // attachment
        b.le32(1);    // newest first
        lists(kLayerLists5, expected);
        b.le32(subLevels > 0 ? 1 : 0); // sub-emitter count
        // A sub-emitter is stored inside its layer's record, before the orientation, so
        // prototype() and layer() call each other here. The level count drops by one on each
        // descent and the recursion ends at 0.
        if (subLevels > 0)
        {
            // The nested lists use up values of the counter too, but their names go into a map
            // that is dropped. Writing them into the caller's map would overwrite the top layer's
            // or top prototype's entries of the same name.
            std::map<std::string, float> subExpected;
            prototype("trail", subLevels - 1, subExpected, 1, false);
        }
        b.le32(uint32_t(orientation));   // orientation type
        b.f32(0.1f).f32(0.2f).f32(0.3f); // axis angles
        lists(kLayerLists6, expected);
        // The mesh section of these files defines no meshes, so one entry with id 5 is enough to
        // make the reference fail.
        b.le32(unknownMesh ? 1 : 0); // meshes
        if (unknownMesh)
            b.le32(5).le32(1).f32(1).le32(0);
        b.le32(0);  // alpha source
        b.le32(20); // burst count
        lists(kLayerLists7, expected);
        b.f32(0.5f).f32(-0.25f); // pivot
    }

    void prototype(const std::string& name, int subLevels, std::map<std::string, float>& expected, uint32_t attachMode,
                   bool top)
    {
        lists(kPrototypeLists1, expected);
        if (o.version >= 0x25000)
            lists({"ShapeHeight"}, expected);
        lists({"BlendColorAmount", "AirFactor"}, expected);
        b.f32(3).f32(-4); // air vector x, y
        lists({"ReservedFactor"}, expected);
        // The layers sit in the middle of the prototype record, ahead of its name, so the reader
        // has to get through the nested records before it learns what the prototype is called.
        b.le32(1); // layer count
        std::map<std::string, float> layerExpected;
        // Only the top layer is recorded in topLayer and takes the orientation and mesh options.
        // Nested layers get a valid orientation of 1 and bitmap id 99, which no bitmap has, so a
        // bad value from the options sits in exactly one place.
        if (top)
            layer(std::string(300, 'f'), true, 7, subLevels, topLayer, o.orientation, o.unknownMesh);
        else
            layer("smoke", true, 99, subLevels, layerExpected, 1, false);
        b.str(name);
        b.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f); // blend colour
        b.le32(1);                                 // grid
        // The two grid counts differ, 5 and 3, so that swapping them is noticed. Before 0x25000
        // the second is missing and the reader is expected to repeat the first.
        b.le32(5);                                 // grid count 1
        if (o.version >= 0x25000)
            b.le32(3);    // grid count 2
        b.le32(1);        // reverse
        b.le32(0);        // both sides
        b.le32(1);        // shape: line
        b.le32(1 | 0x70); // prototype flags: 3D, and bits that are ignored
        lists(kPrototypeLists3, expected);
        b.le32(attachMode); // attach mode
        b.f32(42);          // stored value
    }

    std::vector<uint8_t> file()
    {
        // The picture is a TGA of two pixels with four bytes each: 18 bytes of header and 8 of
        // pixels make the 26 bytes the newest-file test expects for a frame's image.
        const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 128};
        const std::vector<uint8_t> picture = pyro_test::tga2x1(red, green);
        b.le32(0x4F525950);                // "PYRO"
        b.le32(uint32_t(o.version));       // version
        b.le32(0).le32(0).le32(0).le32(0); // mesh section: no bitmaps, materials, objects, meshes
        b.le32(2);                         // bitmap count
        // Bitmap "spark", id 7: two frames.
        if (o.version < 0x28000)
            b.le32(2); // frame count
        b.str("spark").le32(7);
        if (o.version >= 0x28000)
        {
            // An external bitmap stores a file name in place of the frame count and the frames.
            // The loop count and the fields after it are written either way.
            b.le32(o.externalFrames ? 1 : 0); // external flags
            if (o.externalFrames)
                b.str("sparks.bmf");
            else
                b.le32(2); // frame count
        }
        // The two frames share one picture but differ in width, 64 and 32, so the test can tell
        // their order.
        if (!o.externalFrames)
            for (float width : {64.0f, 32.0f})
                b.le32(uint32_t(picture.size())).bytes(picture).f32(width).f32(16);
        b.le32(3).f32(12.5f).u8(1).u8(0); // loop count, frame rate, reverse, ping-pong
        if (o.version >= 0x25000)
            b.u8(1); // random start frame
        // Bitmap "unused", id 9: one frame that no layer refers to.
        if (o.version < 0x28000)
            b.le32(1);
        b.str("unused").le32(9);
        if (o.version >= 0x28000)
            b.le32(0).le32(1);
        b.le32(uint32_t(picture.size())).bytes(picture).f32(64).f32(32);
        b.le32(0).f32(0).u8(0).u8(0);
        if (o.version >= 0x25000)
            b.u8(0);

        b.le32(1); // prototype count
        prototype("burst", o.nesting, topPrototype, 0, true);
        b.le32(0);   // one skipped word
        b.zeros(48); // three groups of four skipped words
        // The vector is copied out through the conversion operator of Bytes, so the result stays
        // valid after the Writer is gone.
        return b;
    }

    // A reference, not a copy. Writer(Options()).file() still works, since both temporaries live
    // until the end of that full expression.
    const Options& o;
    Bytes b;
    float next = 1000;
    // Empty until file() has run. Tests that compare values therefore keep the Writer in a named
    // variable and call file() first.
    std::map<std::string, float> topPrototype, topLayer;
};

// A library with its device for the length of a test. The device is declared first, so it exists
// before the library is made and is destroyed after the destructor has deleted the library.
// Declare loaded files after this object so that they are released before it.
struct Library
{
    explicit Library(int32_t flags = 0) : library(NewParticleLibrary(PYRO_SDK_VERSION, flags))
    {
        // No bitmaps-file loader is passed, so a file with external frames fails to load here. The
        // test of such files sets up its own library for that reason.
        library->CreateDeviceObjects(&device, nullptr);
    }
    ~Library()
    {
        library->DestroyDeviceObjects();
        DeleteParticleLibrary(library);
    }
    std::unique_ptr<CPyroFile> load(const std::vector<uint8_t>& bytes)
    {
        // The stream ends with this call while the returned file lives on. The cast gives tests
        // the concrete class, whose records they inspect.
        MemoryStream stream(bytes);
        return std::unique_ptr<CPyroFile>(static_cast<CPyroFile*>(library->LoadPyroFile(&stream)));
    }
    RecordingDevice device;
    IPyroParticleLibrary* library;
};

const Engine::CKeyList& layerList(const CPyroParticleLayer& layer, const std::string& name)
{
    for (int i = 0; i < CPyroParticleLayer::NUM_PARAMS; ++i)
        if (name == CPyroParticleLayer::GetParamName(i))
            return layer.Params[i];
    // A name that no parameter has ends the test with an exception, so a misspelt list can't pass
    // unnoticed.
    throw std::runtime_error("no layer list " + name);
}

const Engine::CKeyList& prototypeList(const CPyroParticleEmitterPrototype& prototype, const std::string& name)
{
    for (int i = 0; i < CPyroParticleEmitterPrototype::NUM_PARAMS; ++i)
        if (name == CPyroParticleEmitterPrototype::GetParamName(i))
            return prototype.Params[i];
    throw std::runtime_error("no prototype list " + name);
}

// Loads the bytes into a library of its own and returns the message of the failure, or an empty
// string if the load succeeded. Other exception types are not caught and so fail the calling test.
std::string loadError(const std::vector<uint8_t>& bytes, int32_t flags = 0)
{
    Library lib(flags);
    try
    {
        lib.load(bytes);
    }
    catch (const CPyroException& e)
    {
        return e.GetMessage();
    }
    return "";
}
} // namespace

TEST(EffectFile, EveryFieldOfANewestFileLandsWhereItsTableSays)
{
    Options options;
    Writer writer(options);
    Library lib;
    // The writer fills its maps during this call, and the loops below then look up each recorded
    // name in the loaded objects.
    std::unique_ptr<CPyroFile> file = lib.load(writer.file());
    ASSERT_EQ(file->GetNumEmitters(), 1);
    const CPyroParticleEmitterPrototype& prototype = *file->GetEmitter(0);

    EXPECT_STREQ(prototype.GetName(), "burst");
    for (const auto& [name, value] : writer.topPrototype)
    {
        const Engine::CKeyList& list = prototypeList(prototype, name);
        EXPECT_EQ(list.GetNumKeys(), 1) << name;
        EXPECT_FLOAT_EQ(list.GetValue(0), value) << name;
    }
    EXPECT_EQ(prototype.AirVector[0], 3);
    EXPECT_EQ(prototype.AirVector[1], -4);
    // The record holds just x and y, so z has to come out as 0.
    EXPECT_EQ(prototype.AirVector[2], 0);
    EXPECT_EQ(std::vector<float>(prototype.BlendColor, prototype.BlendColor + 4),
              std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(prototype.bGrid);
    EXPECT_EQ(prototype.nGridCount1, 5);
    EXPECT_EQ(prototype.nGridCount2, 3);
    EXPECT_TRUE(prototype.bReverse);
    EXPECT_FALSE(prototype.bBothSides);
    EXPECT_EQ(prototype.nShape, CPyroParticleEmitterPrototype::SHAPE_LINE);
    EXPECT_TRUE(prototype.Is3D());
    EXPECT_EQ(prototype.nAttachMode, 0);
    EXPECT_EQ(prototype.GetStoredValue(), 42);
    EXPECT_TRUE(prototype.IsEndless()); // the layer's immortal flag

    ASSERT_EQ(prototype.GetLayers().size(), 1u);
    const CPyroParticleLayer& layer = *prototype.GetLayers()[0];
    EXPECT_EQ(std::string(layer.Name.c_str()), std::string(300, 'f'));
    // Compares the first key alone, because Velocity keeps two keys. The key counts of Rate and
    // Velocity are checked after the loop.
    for (const auto& [name, value] : writer.topLayer)
        EXPECT_FLOAT_EQ(layerList(layer, name).GetValue(0), value) << name;
    // Rate was written as two keys of equal value, and the reader folds them into one.
    EXPECT_EQ(layerList(layer, "Rate").GetNumKeys(), 1);
    const Engine::CKeyList& velocity = layerList(layer, "Velocity");
    ASSERT_EQ(velocity.GetNumKeys(), 2);
    EXPECT_TRUE(velocity.IsSmooth());
    EXPECT_FLOAT_EQ(velocity.GetValue(1), 6);
    ASSERT_NE(layer.pBitmap, nullptr);
    EXPECT_STREQ(layer.pBitmap->Name.c_str(), "spark");
    EXPECT_FALSE(layer.bAdditive);
    EXPECT_EQ(layer.nDirectionMode, CPyroParticleLayer::DIRECTION_FIXED);
    EXPECT_EQ(layer.nDirectionAngle, -30);
    EXPECT_TRUE(layer.bFlipU);
    EXPECT_FALSE(layer.bFlipV);
    EXPECT_TRUE(layer.bBurst && layer.bImmortal && layer.bRandomSpinDirection && layer.bRandomOrbitDirection);
    EXPECT_FALSE(layer.bLinkedSize);
    ASSERT_EQ(layer.Color.Keys.size(), 2u);
    EXPECT_EQ(layer.Color.Keys[1].color[3], 0.25f);
    EXPECT_EQ(layer.Color.nRepeat, 3);
    EXPECT_TRUE(layer.Color.bRandom);
    EXPECT_EQ(layer.fAttachment, 0.75f);
    EXPECT_TRUE(layer.bNewestFirst);
    EXPECT_EQ(layer.nOrientation, 1);
    EXPECT_EQ(std::vector<float>(layer.AxisAngles, layer.AxisAngles + 3), std::vector<float>({0.1f, 0.2f, 0.3f}));
    EXPECT_FALSE(layer.bAlphaSource);
    EXPECT_EQ(layer.nBurstCount, 20);
    EXPECT_EQ(layer.Pivot[0], 0.5f);
    EXPECT_EQ(layer.Pivot[1], -0.25f);

    // The sub-emitter: its layer's bitmap id 99 matches no bitmap.
    ASSERT_EQ(layer.GetSubEmitters().size(), 1u);
    const CPyroParticleEmitterPrototype& trail = *layer.GetSubEmitters()[0];
    EXPECT_STREQ(trail.GetName(), "trail");
    EXPECT_EQ(trail.nAttachMode, 1);
    EXPECT_TRUE(trail.Is3D()); // from the top-level prototype
    EXPECT_EQ(trail.GetParentLayer(), &layer);
    ASSERT_EQ(trail.GetLayers().size(), 1u);
    EXPECT_EQ(trail.GetLayers()[0]->pBitmap, nullptr);

    // Bitmaps: "spark" with its two frames, "unused" kept as a record without frames.
    ASSERT_EQ(file->GetBitmaps().size(), 2u);
    const CPyroBitmap& spark = *file->GetBitmaps()[0];
    EXPECT_EQ(spark.nId, 7u);
    ASSERT_EQ(spark.GetNumFrames(), 2);
    EXPECT_EQ(spark.Frames[1].fWidth, 32);
    EXPECT_EQ(spark.Frames[1].fHeight, 16);
    EXPECT_EQ(spark.Frames[0].Image.size(), 26u);
    EXPECT_EQ(spark.nLoopCount, 3);
    EXPECT_EQ(spark.fFrameRate, 12.5f);
    EXPECT_TRUE(spark.bReverse);
    EXPECT_FALSE(spark.bPingPong);
    EXPECT_TRUE(spark.bRandomStartFrame);
    EXPECT_STREQ(file->GetBitmaps()[1]->Name.c_str(), "unused");
    // The file does hold one frame for "unused", but the library was made without the flag that
    // keeps unused bitmaps, so the frame is dropped in loading.
    EXPECT_EQ(file->GetBitmaps()[1]->GetNumFrames(), 0);
}

TEST(EffectFile, TheOldestFileFillsWhatItLacksFromWhatItHas)
{
    Options options;
    options.version = 0x24000;
    Writer writer(options);
    Library lib;
    std::unique_ptr<CPyroFile> file = lib.load(writer.file());
    const CPyroParticleEmitterPrototype& prototype = *file->GetEmitter(0);
    const CPyroParticleLayer& layer = *prototype.GetLayers()[0];

    // Shape height: absent, the doubled width. Grid count 2: grid count 1.
    const float width = writer.topPrototype["ShapeWidth"];
    // ShapeWidth is written as 1012 in this file too, so both width and height have to read 2024.
    EXPECT_FLOAT_EQ(prototypeList(prototype, "ShapeWidth").GetValue(0), 2 * width);
    EXPECT_FLOAT_EQ(prototypeList(prototype, "ShapeHeight").GetValue(0), 2 * width);
    // This list follows directly after the place where ShapeHeight would be. Its unchanged value
    // shows that the reader skipped nothing and doubled nothing else.
    EXPECT_FLOAT_EQ(prototypeList(prototype, "BlendColorAmount").GetValue(0), writer.topPrototype["BlendColorAmount"]);
    EXPECT_EQ(prototype.nGridCount2, 5);
    // Heights follow the widths; the opacity variation is 0.
    for (const char* name : {"SizeX", "SizeXVariation", "SizeXOverLife"})
    {
        // Skipping five characters drops "SizeX" and keeps the rest: "SizeXVariation" becomes
        // "SizeYVariation", and plain "SizeX", with nothing left over, becomes "SizeY".
        const std::string y = std::string("SizeY") + (name + 5);
        EXPECT_FLOAT_EQ(layerList(layer, y).GetValue(0), writer.topLayer[name]) << y;
    }
    EXPECT_EQ(layerList(layer, "OpacityVariation").GetValue(0), 0);
    // Weight and MeshSpinOverLife are stored after the lists this version lacks, so they would
    // hold a neighbour's value if the reader took a missing list from the stream.
    EXPECT_FLOAT_EQ(layerList(layer, "Weight").GetValue(0), writer.topLayer["Weight"]);
    EXPECT_FLOAT_EQ(layerList(layer, "MeshSpinOverLife").GetValue(0), writer.topLayer["MeshSpinOverLife"]);
    // The bitmap record began with its frame count and has no random-start byte.
    const CPyroBitmap& spark = *file->GetBitmaps()[0];
    // Had the first word been taken for the start of the name, neither this count nor the name
    // below would match.
    EXPECT_EQ(spark.GetNumFrames(), 2);
    EXPECT_FALSE(spark.bRandomStartFrame);
    EXPECT_STREQ(spark.Name.c_str(), "spark");
}

TEST(EffectFile, VersionsOutsideTheAcceptedRangeAndForeignFilesAreRefused)
{
    // The first two versions lie one step outside the accepted range of 0x24000 to 0x28000. The
    // third is negative as a signed number and so counts as old; an unsigned comparison would call
    // it new.
    const struct
    {
        int32_t version;
        const char* error;
    } cases[] = {
        {0x23FFF, "File was saved using old Pyro editor. Please, update this .pyro file."},
        {0x28001, "File was saved using new Pyro editor. Please, make sure your are using SDK from the same "
                  "distribution."},
        {int32_t(0x80000000), "File was saved using old Pyro editor. Please, update this .pyro file."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadError(Bytes().le32(0x4F525950).le32(uint32_t(c.version)).zeros(64)), c.error) << c.version;
    // The little-endian word 0x4F525950 is the text "PYRO", so this file differs from a valid one
    // in a single letter.
    EXPECT_EQ(loadError(Bytes().text("PYRA").le32(0x28000).zeros(64)), "Invalid .pyro file ID");

    // One version for each step of the format, including both ends of the range. An empty message
    // means that the whole file was read.
    for (int32_t version : {0x24000, 0x25000, 0x26000, 0x27000, 0x28000})
    {
        Options options;
        options.version = version;
        EXPECT_EQ(loadError(Writer(options).file()), "") << std::hex << version;
    }
}

TEST(EffectFile, DataTheDrawingCannotUseIsALoadErrorNotACrash)
{
    const struct
    {
        const char* name;
        // The rows below fill this by position: version, orientation, unknown mesh, external
        // frames, nesting. A field added to Options anywhere but at the end would shift their
        // values.
        Options options;
        const char* error;
    } cases[] = {
        {"unknown orientation", {0x28000, 3, false, false, 1}, "has unknown orientation type 3"},
        {"negative orientation", {0x28000, -1, false, false, 1}, "has unknown orientation type -1"},
        {"unknown mesh", {0x28000, 1, true, false, 1}, "A layer refers to unknown mesh 5"},
        {"frames in a bitmaps file",
         {0x28000, 1, false, true, 1},
         "Bitmap 'spark' keeps its frames in 'sparks.bmf', and no bitmaps-file loader is set"},
        {"nesting too deep",
         {0x28000, 1, false, false, CPyroParticleEmitterPrototype::kMaxNesting + 1},
         "sub-emitters nest deeper than 16 levels"},
    };
    for (const auto& c : cases)
    {
        const std::string error = loadError(Writer(c.options).file());
        // Looks for the text anywhere in the message, so wording around it, such as the name of
        // the layer, doesn't matter to the test.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    // The other side of the limit: exactly kMaxNesting levels still load, and one more is the
    // error in the table above.
    Options deepest;
    deepest.nesting = CPyroParticleEmitterPrototype::kMaxNesting;
    EXPECT_EQ(loadError(Writer(deepest).file()), "");
}

TEST(EffectFile, CountsPromisingMoreThanTheBytesLeftFailBeforeAnythingIsMade)
{
    // A bitmap count of 2^31 - 1, a prototype count, a frame count and an image size that the file
    // cannot hold: each is refused with the short-read error instead of being allocated.
    const std::string shortRead = "Archive serialization error: Cannot read";
    // Magic, version and an empty mesh section, the same opening that Writer::file() produces. The
    // next word is the bitmap count.
    const Bytes header = Bytes().le32(0x4F525950).le32(0x28000).le32(0).le32(0).le32(0).le32(0);
    // Each entry copies the header first, since the chained calls change the object they are
    // called on. The sixty zero bytes leave something to read, but far less than the count before
    // them asks for.
    const std::vector<Bytes> files = {
        Bytes(header).le32(0x7FFFFFFF).zeros(60),
        Bytes(header).le32(0).le32(0x10000000).zeros(60),
        Bytes(header).le32(1).str("a").le32(1).le32(0).le32(0x40000000).zeros(60),
        Bytes(header).le32(1).str("a").le32(1).le32(0).le32(1).le32(0x7FFFFFF0).zeros(60),
    };
    for (const Bytes& bytes : files)
        EXPECT_EQ(loadError(bytes).rfind(shortRead, 0), 0u) << loadError(bytes);
}

TEST(EffectFile, TruncatingAValidFileAnywhereGivesTheLibrarysException)
{
    Options options;
    options.nesting = 2;
    const std::vector<uint8_t> bytes = Writer(options).file();
    Library lib;
    // Covers every proper prefix, from the empty file to one byte short. Even a cut in the last 52
    // bytes, which hold words the reader skips, has to fail. With two nesting levels some cuts
    // also fall inside nested records.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        MemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(size)));
        try
        {
            // Deletes the file at once if a load succeeds, so a failing test doesn't leak as well.
            // An exception of another type isn't caught below and ends the test.
            delete lib.library->LoadPyroFile(&stream);
            ADD_FAILURE() << "a file cut to " << size << " bytes loaded";
        }
        catch (const CPyroException&)
        {}
    }
}

TEST(EffectFile, TrailingBytesFailTheLoadAndLeaveNoFile)
{
    std::vector<uint8_t> bytes = Writer(Options()).file();
    bytes.push_back(0);
    // A stream has no path, so the message ends after the space. The load by path further down
    // puts the quoted path there.
    EXPECT_EQ(loadError(bytes), "Invalid or corrupted .pyro file ");

    const std::string path = ::testing::TempDir() + "trailing.pyro";
    // Binary mode keeps the bytes as they are; text mode may change line endings on some
    // platforms, and this test depends on the exact length.
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    Library lib;
    try
    {
        lib.library->LoadPyroFile(path.c_str());
        ADD_FAILURE() << "loaded";
    }
    catch (const CPyroException& e)
    {
        EXPECT_EQ(std::string(e.GetMessage()), "Invalid or corrupted .pyro file '" + path + "'");
    }
    // The same path without the extra byte loads, which shows that this one byte was the reason
    // for the refusal.
    bytes.pop_back();
    out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    std::unique_ptr<IPyroFile> loaded(lib.library->LoadPyroFile(path.c_str()));
    EXPECT_EQ(loaded->GetNumEmitters(), 1);
    std::remove(path.c_str());

    try
    {
        lib.library->LoadPyroFile((path + ".missing").c_str());
        ADD_FAILURE() << "loaded";
    }
    catch (const CPyroException& e)
    {
        EXPECT_EQ(std::string(e.GetMessage()), "Unable to open .pyro file '" + path + ".missing'");
    }
}

TEST(EffectFile, AFailedLoadLeavesNoFileObjectWhateverEndedIt)
{
    // Each load below ends in a different kind of exception half-way through a file that has already
    // made prototypes, bitmaps and mesh buffers; the leak checker of the sanitizer build sees what a
    // load leaves behind, and the live-buffer count of the device sees the mesh buffers.
    Options options;
    options.orientation = 7;
    EXPECT_NE(loadError(Writer(options).file()), "");

    // The mesh buffer is made after the prototypes, so a device that refuses its data fails last.
    Bytes mesh;
    mesh.le32(0x4F525950).le32(0x28000);
    mesh.le32(0).le32(0); // mesh bitmaps, materials
    mesh.le32(1).le32(1).le32(3).str("tri");
    // Ones at positions 0, 5 and 10: taken as three rows of four, an identity matrix with no
    // offset.
    for (int i = 0; i < 12; ++i)
        mesh.f32(i % 5 == 0 ? 1.0f : 0.0f);
    // Three points, (0, 0, 0), (1, 0, 0) and (0, 1, 0), and then one triangle with the indices 0,
    // 1, 2.
    mesh.le32(3).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0);
    mesh.le32(1).le32(0).le32(1).le32(2);
    // Three pairs of floats, (0, 0), (1, 0) and (0, 1), followed by a triangle of indices of their
    // own.
    mesh.le32(1).le32(3).f32(0).f32(0).f32(1).f32(0).f32(0).f32(1).le32(1).le32(0).le32(1).le32(2);
    mesh.le32(0);                                      // no material
    mesh.le32(1).le32(4).le32(3).f32(1).f32(1).f32(1); // mesh 4 of object 3
    // The 52 zero bytes are the one skipped word and the three groups of four that Writer::file()
    // also ends with: 4 + 48.
    mesh.le32(0).le32(0).zeros(52);                    // no bitmaps or prototypes; trailing words
    Library lib;
    // Loading once with a willing device proves that the fixture itself is valid, so the failure
    // below can only come from failData.
    EXPECT_NO_THROW(lib.load(mesh));
    lib.device.failData = -7;
    try
    {
        lib.load(mesh);
        ADD_FAILURE() << "loaded";
    }
    catch (const PyroGraphics::CPyroGraphicsException& e)
    {
        // The code the device returned comes through unchanged next to the library's own message.
        EXPECT_EQ(e.GetCode(), -7);
        EXPECT_STREQ(e.GetMessage(), "Can't copy buffer data to mesh vertex buffer");
    }
}

TEST(EffectFile, ALibraryIsMadeOnlyForItsOwnVersion)
{
    // The version packs its parts a byte each: 0x1010F is 1.1.15 and 0x1010E is 1.1.14. A
    // difference in the last part alone is enough to be refused.
    DeleteParticleLibrary(NewParticleLibrary(0x1010F, 0));
    try
    {
        NewParticleLibrary(0x1010E, 0);
        ADD_FAILURE() << "made";
    }
    catch (const CPyroException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Incompatible Pyro.dll and SDK version (DLL = 1.1.14, SDK = 1.1.15)");
    }
    // Deleting a null library has to be harmless.
    DeleteParticleLibrary(nullptr);
}

TEST(EffectFile, EmittersAreFoundByTheirExactName)
{
    Library lib;
    std::unique_ptr<CPyroFile> file = lib.load(Writer(Options()).file());
    EXPECT_EQ(file->FindEmitter("burst"), file->GetEmitter(0));
    // Case counts, and a prefix is no match. FindEmitter answers a miss with null, while
    // CreateEmitter throws and names the emitter it was asked for.
    EXPECT_EQ(file->FindEmitter("Burst"), nullptr);
    EXPECT_EQ(file->FindEmitter("burs"), nullptr);
    // The caller owns the new emitter. It is declared after the file, so it is destroyed before
    // the file and the prototype in it.
    std::unique_ptr<IPyroParticleEmitter> emitter(file->CreateEmitter("burst"));
    EXPECT_STREQ(emitter->GetName(), "burst");
    try
    {
        file->CreateEmitter("BURST");
        ADD_FAILURE() << "made";
    }
    catch (const CPyroException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Unable to find Pyro emitter 'BURST'");
    }
}

TEST(EffectFile, TexturesAreMadeForUsedBitmapsUnlessTheLibraryKeepsAll)
{
    const std::vector<uint8_t> bytes = Writer(Options()).file();
    {
        Library lib;
        std::unique_ptr<CPyroFile> file = lib.load(bytes);
        file->CreateDeviceObjects();
        EXPECT_EQ(lib.device.texturesCreated, 2); // the two frames of "spark"
        EXPECT_NE(file->GetBitmaps()[0]->Frames[1].pTexture, nullptr);
        // Made once: a second call leaves them.
        file->CreateDeviceObjects();
        EXPECT_EQ(lib.device.texturesCreated, 2);

        // After a lost context the textures forget their objects, then come back.
        file->InvalidateDeviceObjects();
        // The cast reaches the counters of the recording texture. Its width is the 2 pixels of the
        // picture and not the 64 stored as the frame's width.
        auto* texture = static_cast<RecordingDevice::Texture*>(file->GetBitmaps()[0]->Frames[0].pTexture.get());
        EXPECT_EQ(texture->invalidated, 1);
        EXPECT_EQ(texture->w, 2);
        file->DestroyDeviceObjects();
        EXPECT_EQ(lib.device.texturesAlive, 0);
        // Creating again after a full destroy has to work, so a file must not give up its image
        // data once the textures are made.
        file->CreateDeviceObjects();
        EXPECT_EQ(lib.device.texturesAlive, 2);
        // Starting from values other than 0 shows that the call really writes both results.
        int32_t a = 5, b = 6;
        file->GetTextureMemory(&a, &b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        file->DestroyDeviceObjects();
    }
    {
        // With this flag the bitmap no layer refers to keeps its frame, which makes three
        // textures: two for "spark" and one for "unused".
        Library lib(PYRO_LIBRARY_KEEP_UNUSED_BITMAPS);
        std::unique_ptr<CPyroFile> file = lib.load(bytes);
        EXPECT_EQ(file->GetBitmaps()[1]->GetNumFrames(), 1);
        file->CreateDeviceObjects();
        EXPECT_EQ(lib.device.texturesCreated, 3);
        file->DestroyDeviceObjects();
    }
    {
        // A device that refuses textures: the error names the shape texture, and what was made stays
        // until DestroyDeviceObjects.
        Library lib;
        std::unique_ptr<CPyroFile> file = lib.load(bytes);
        // Set after the load, so the refusal hits texture creation and not the reading of the
        // file.
        lib.device.failTexture = -3;
        try
        {
            file->CreateDeviceObjects();
            ADD_FAILURE() << "made";
        }
        catch (const PyroGraphics::CPyroGraphicsException& e)
        {
            EXPECT_EQ(e.GetCode(), -3);
            EXPECT_STREQ(e.GetMessage(), "Can't create shape texture");
        }
    }
}

TEST(EffectFile, FramesFromABitmapsFileComeFromTheLoader)
{
    // Stands in for an opened bitmaps file: three frames for "spark", none for other names, laid
    // side by side in a 128 by 32 texture. Frame i covers u from 0.25 i to 0.25 i + 0.25, so frame
    // 2 spans 0.5 to 0.75.
    struct Frames : IPyroBitmapsFile
    {
        explicit Frames(RecordingDevice& d) : device(d) {}
        int32_t GetNumFrames(const char* name) override { return std::string(name) == "spark" ? 3 : 0; }
        PyroGraphics::ITexture* GetFrameTexture(const char*, int32_t frame, int32_t* w, int32_t* h, float* uA,
                                                float* vA, float* uB, float* vB) override
        {
            *w = 128;
            *h = 32;
            *uA = 0.25f * float(frame);
            *vA = 0;
            *uB = *uA + 0.25f;
            *vB = 1;
            // A new texture per call, which the caller takes over.
            return new RecordingDevice::Texture(device, 128, 32);
        }
        RecordingDevice& device;
    };
    // Notes what was opened and counts the releases. Open() allocates and Release() deletes, so a
    // file handed out here has to come back through Release() and not be deleted by its user.
    struct Loader : IPyroBitmapsFileLoader
    {
        explicit Loader(RecordingDevice& d) : device(d) {}
        IPyroBitmapsFile* Open(const char* file, const char* bitmap) override
        {
            opened = std::string(file) + "/" + bitmap;
            return new Frames(device);
        }
        void Release(IPyroBitmapsFile* file) override
        {
            ++released;
            delete file;
        }
        RecordingDevice& device;
        std::string opened;
        int released = 0;
    };

    Options options;
    options.externalFrames = true;
    // The device and loader are declared before the library because it uses both until
    // DestroyDeviceObjects.
    RecordingDevice device;
    Loader loader(device);
    IPyroParticleLibrary* library = NewParticleLibrary(PYRO_SDK_VERSION, 0);
    library->CreateDeviceObjects(&device, &loader);
    {
        MemoryStream stream(Writer(options).file());
        std::unique_ptr<CPyroFile> file(static_cast<CPyroFile*>(library->LoadPyroFile(&stream)));
        // The bitmaps file is opened during loading, but the frames hold a placeholder width of 1
        // until the device objects are created.
        EXPECT_EQ(loader.opened, "sparks.bmf/spark");
        const CPyroBitmap& spark = *file->GetBitmaps()[0];
        ASSERT_EQ(spark.GetNumFrames(), 3);
        EXPECT_EQ(spark.Frames[2].fWidth, 1);
        file->CreateDeviceObjects();
        // Half of the 128 by 32 that the loader reported. The quarter span in u does not shrink it
        // further.
        EXPECT_EQ(spark.Frames[2].fWidth, 64);
        EXPECT_EQ(spark.Frames[2].fHeight, 16);
        EXPECT_EQ(spark.Frames[2].uA, 0.5f);
        EXPECT_EQ(spark.Frames[2].uB, 0.75f);
        file->DestroyDeviceObjects();
    }
    // Checked after the block has destroyed the effect file, by which time the one opened bitmaps
    // file must have been released exactly once.
    EXPECT_EQ(loader.released, 1);
    library->DestroyDeviceObjects();
    DeleteParticleLibrary(library);
}

TEST(EffectFile, WrittenEffectsReadBackFieldForField)
{
    // The writer against the reader: an effect made in memory, written, read and written again
    // gives the same bytes, and the fields survive.
    Library lib;
    // Made without a library: building an effect in memory and writing it needs none.
    CPyroFile made(nullptr);
    CPyroBitmap& bitmap = made.AddBitmap();
    bitmap.nId = 3;
    bitmap.Name = "puff";
    const uint8_t grey[4] = {128, 128, 128, 200};
    bitmap.AddFrame().Image = pyro_test::tga2x1(grey, grey);
    bitmap.fFrameRate = 8;
    bitmap.bPingPong = true;
    CPyroParticleEmitterPrototype& prototype = made.AddPrototype();
    prototype.Name = "smoke";
    prototype.b3D = true;
    prototype.nShape = CPyroParticleEmitterPrototype::SHAPE_RECTANGLE;
    prototype.Params[CPyroParticleEmitterPrototype::ShapeHeight].SetConstant(7);
    CPyroParticleLayer& layer = prototype.AddLayer();
    layer.Name = "puffs";
    // The reference matters for the comparison. The library drops the frames of unused bitmaps, so
    // without it the second writing would lack the image and the bytes would differ.
    layer.pBitmap = &bitmap;
    layer.bLinkedSize = false;
    layer.Params[CPyroParticleLayer::OpacityVariation].SetConstant(0.5f);
    layer.Params[CPyroParticleLayer::SizeYOverLife].SetConstant(3);
    layer.Color.Keys = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0}}};
    CPyroParticleEmitterPrototype& sub = layer.AddSubEmitter();
    sub.Name = "sparks";
    sub.nAttachMode = CPyroParticleEmitterPrototype::ATTACH_DEATH;
    sub.AddLayer().Name = "spark";

    Engine::CMemoryFile first;
    Engine::CArchive firstArchive(first);
    made.Serialize(firstArchive);
    // Compares bytes and not just fields, so a value that is written but read wrongly, or read but
    // not written back, shows up without a check of its own.
    const std::vector<uint8_t> bytes(first.GetData(), first.GetData() + first.GetSize());
    std::unique_ptr<CPyroFile> read = lib.load(bytes);
    Engine::CMemoryFile second;
    Engine::CArchive secondArchive(second);
    read->Serialize(secondArchive);
    EXPECT_EQ(std::vector<uint8_t>(second.GetData(), second.GetData() + second.GetSize()), bytes);

    const CPyroParticleEmitterPrototype& smoke = *read->FindEmitter("smoke");
    EXPECT_EQ(smoke.Params[CPyroParticleEmitterPrototype::ShapeHeight].GetValue(0), 7);
    const CPyroParticleLayer& puffs = *smoke.GetLayers()[0];
    // The layer has to point at the bitmap of the file that was read, not at the one in memory it
    // was written from.
    EXPECT_EQ(puffs.pBitmap, read->GetBitmaps()[0].get());
    EXPECT_EQ(puffs.Params[CPyroParticleLayer::OpacityVariation].GetValue(0), 0.5f);
    EXPECT_EQ(puffs.Params[CPyroParticleLayer::SizeYOverLife].GetValue(0), 3);
    EXPECT_EQ(puffs.GetSubEmitters()[0]->nAttachMode, 1);
    EXPECT_TRUE(read->GetBitmaps()[0]->bPingPong);
}

// The particle pool is shared by all libraries of the process, so the block counts here assume
// that earlier tests deleted theirs.
TEST(EffectFile, TheLastLibraryToGoFreesTheParticlePool)
{
    IPyroParticleLibrary* first = NewParticleLibrary(PYRO_SDK_VERSION, 0);
    IPyroParticleLibrary* second = NewParticleLibrary(PYRO_SDK_VERSION, 0);
    CPyroFile file(static_cast<CPyroParticleLibrary*>(first));
    CPyroParticleEmitterPrototype& prototype = file.AddPrototype();
    CPyroParticleLayer& layer = prototype.AddLayer();
    layer.bBurst = true;
    layer.nBurstCount = 100;
    // A long life keeps the whole burst alive, so all 100 particles hold their records when they
    // are counted.
    layer.Params[CPyroParticleLayer::Life].SetConstant(50);
    {
        CPyroParticleEmitter emitter(&prototype, nullptr);
        emitter.Prepare(true, 0, 0.02f, 0, 0, 0);
        EXPECT_EQ(emitter.GetNumParticles(), 100);
    }
    // The emitter is already gone, yet its blocks stay in the pool for reuse. One block of 64 is
    // too few for 100 records, and two give 128.
    EXPECT_EQ(CPyroParticlePool::GetNumBlocks(), 2); // 100 records in blocks of 64
    DeleteParticleLibrary(first);
    // Deleting one library changes nothing while another is alive; the blocks go with the second.
    EXPECT_EQ(CPyroParticlePool::GetNumBlocks(), 2);
    DeleteParticleLibrary(second);
    EXPECT_EQ(CPyroParticlePool::GetNumBlocks(), 0);

    // A pool that was emptied has to grow again for the next library, from 0 back to two blocks.
    IPyroParticleLibrary* again = NewParticleLibrary(PYRO_SDK_VERSION, 0);
    {
        CPyroParticleEmitter emitter(&prototype, nullptr);
        emitter.Prepare(true, 0, 0.02f, 0, 0, 0);
        EXPECT_EQ(CPyroParticlePool::GetNumBlocks(), 2);
    }
    DeleteParticleLibrary(again);
}
