#pragma once

#include "engine/core/cFileManager.h"
#include "engine/root/cActor.h"
#include "engine/root/cGameWorld.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cThemeTable.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace level_test
{

// Bytes of a chunked file laid out by hand, item by item as the format's tables give them: 32-bit
// little-endian words, NUL-terminated strings padded with zeros to a multiple of 4, and chunks of a
// four-letter tag, a 32-bit payload size and the payload.
class Bytes
{
public:
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            mBytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
    Bytes& f32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& u16(uint16_t v)
    {
        mBytes.push_back(uint8_t(v));
        mBytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    Bytes& u8(uint8_t v)
    {
        mBytes.push_back(v);
        return *this;
    }
    // Zeros up to a multiple of 4.
    Bytes& pad()
    {
        while (mBytes.size() % 4 != 0)
            mBytes.push_back(0);
        return *this;
    }
    Bytes& str(const char* text)
    {
        for (const char* c = text; *c != '\0'; ++c)
            mBytes.push_back(uint8_t(*c));
        mBytes.push_back(0);
        return pad();
    }
    Bytes& chunk(const char tag[5], const Bytes& payload)
    {
        for (int i = 0; i < 4; ++i)
            mBytes.push_back(uint8_t(tag[i]));
        u32(uint32_t(payload.size()));
        mBytes.insert(mBytes.end(), payload.mBytes.begin(), payload.mBytes.end());
        return *this;
    }
    Bytes& add(const Bytes& more)
    {
        mBytes.insert(mBytes.end(), more.mBytes.begin(), more.mBytes.end());
        return *this;
    }
    // A node record: position, three rotation components, scale.
    Bytes& record(float x, float y, float z, float rx, float ry, float rz, float s)
    {
        return f32(x).f32(y).f32(z).f32(rx).f32(ry).f32(rz).f32(s);
    }
    size_t size() const { return mBytes.size(); }
    const uint8_t* data() const { return mBytes.data(); }
    const std::vector<uint8_t>& bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};

// The header chunk a level file starts with.
inline Bytes header()
{
    return Bytes().chunk("LEVL", Bytes().u32(1));
}

// An actor with two properties that counts its resets and its live instances.
class cTestActor : public Tesk::cActor
{
public:
    static inline Tesk::sClassInfo* sClass = nullptr;
    static inline int live = 0;
    cTestActor() { ++live; }
    ~cTestActor() override { --live; }
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cTestActor(); }
    void reset() override { ++resets; }
    int getValue() const { return value; }
    void setValue(int v) { value = v; }
    std::string getLabel() const { return label; }
    void setLabel(const char* text) { label = text; }

    int value = 0;
    std::string label;
    int resets = 0;
};

// A registered class that is no actor and no component.
class cTestThing : public Tesk::cObject
{
public:
    static inline Tesk::sClassInfo* sClass = nullptr;
    static inline int live = 0;
    cTestThing() { ++live; }
    ~cTestThing() override { --live; }
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cTestThing(); }
};

// A component that reads one 'DATA' chunk with one word and counts its live instances.
class cTestComponent : public cLevelComponent
{
public:
    static inline Tesk::sClassInfo* sClass = nullptr;
    static inline int live = 0;
    cTestComponent() { ++live; }
    ~cTestComponent() override { --live; }
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cTestComponent(); }
    bool load(Tesk::cConfigChunkReader& reader) override;

    uint32_t value = 0;
};

// Registers the engine's actor classes, the level's components and the test classes once.
void registerClasses();

// A data folder with a project of two template packages ("main" and "green"), environments,
// themes and a file manager over it; the level library and the theme table read it.
class LevelDataTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a data file and reloads the theme table (it is read once per program otherwise).
    void write(const std::string& name, const std::string& text) const { mData.write(name, text); }
    void reloadThemes() const { cThemeTable::get().load(); }

    testing_support::TempDir mData;
    std::unique_ptr<Tesk::cFileManager> mFiles;
    std::unique_ptr<cLevelLibrary> mLibrary;
};

} // namespace level_test
