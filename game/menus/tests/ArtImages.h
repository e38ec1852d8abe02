#pragma once

#include "testing/FileText.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace menus_test
{

// The game's pictures, made blank in the GUI driver at the sizes the build paints them (read from
// the PNGs in the build's data folder), so that layouts are checked against the art a player sees.
inline void makeArtImages(testing_support::GuiDriver& driver, std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        const std::string png = testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/" + name);
        // After the 8-byte signature comes the header chunk: its length and type, then the width and
        // height as big-endian words.
        if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0)
        {
            ADD_FAILURE() << name << ": no painted picture in the build's data folder";
            continue;
        }
        auto word = [&](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i)
                v = (v << 8) | uint8_t(png[at + i]);
            return int(v);
        };
        driver.makeImage(name, word(16), word(20));
    }
}

} // namespace menus_test
