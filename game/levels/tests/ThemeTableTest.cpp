/*
 * Checks how the theme file is read into the one shared theme table, and what lookups in it
 * return. The test replaces the file that the fixture wrote and reloads, because SetUp has already
 * filled the table from the older text. It then empties the file to show that a reload replaces
 * the old themes and does not add to them.
 */
#include "game/levels/tests/LevelTestSupport.h"

namespace
{

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ThemeTableTest : public level_test::LevelDataTest
{};

} // namespace

TEST_F(ThemeTableTest, ThemesAreReadInOrderWithTheirRules)
{
    write("levels/themes.json", R"({
        "Theme": {"name": "green", "path": "themes/green/", "Environment": {"name": "meadow"},
                  "BackgroundMesh": {"path": "hills.h3d", "paths": ["a.h3d", "b.h3d"], "offsetZ": -40},
                  "Wall": {"image_path": "wall.png", "offsetVertical": 1.5, "offsetZ": "2", "texDensityU": 3,
                           "texDensityV": 4},
                  "Road": {"image_path": "road.png"},
                  "Ground": {"0": "flat.qb", "3": "hills.qb", "3": "rocks.qb", "x": "odd.qb"}},
        "Other": {"name": "skipped"},
        "Theme": {"name": "sahara", "path": "themes/sahara/", "BackgroundMesh": {"paths": ["d.h3d", "e.h3d"]}},
        "Theme": {"name": "green", "path": "second/"}
    })");
    reloadThemes();
    const cThemeTable& table = cThemeTable::get();
    // Two "green" entries and "sahara" make three. A repeated name is counted, while the "Other"
    // key is passed over.
    ASSERT_EQ(table.getThemeCount(), 3u);
    EXPECT_EQ(table.getFirstTheme()->name, "green");

    const sTheme* green = table.findTheme("green");
    ASSERT_NE(green, nullptr);
    // The first "green" wins the lookup, so the path is not "second/".
    EXPECT_EQ(green->path, "themes/green/");
    EXPECT_EQ(green->environment, "meadow");
    // A single "path" takes precedence over "paths": a.h3d and b.h3d are dropped. For sahara,
    // which has only "paths", both files are kept in order.
    EXPECT_EQ(green->backgroundPaths, (std::vector<std::string>{"hills.h3d"}));
    EXPECT_FLOAT_EQ(green->backgroundOffsetZ, -40.0f);
    EXPECT_EQ(green->wallImage, "wall.png");
    EXPECT_FLOAT_EQ(green->wallOffsetVertical, 1.5f);
    // Given as the string "2" in the file, and read like a number.
    EXPECT_FLOAT_EQ(green->wallOffsetZ, 2.0f);
    EXPECT_FLOAT_EQ(green->wallTexDensityU, 3.0f);
    EXPECT_FLOAT_EQ(green->wallTexDensityV, 4.0f);
    EXPECT_EQ(green->roadImage, "road.png");
    // A repeated id keeps its last file; a key that is no number is id 0, read after "0".
    EXPECT_EQ(green->groundModels, (std::map<int32_t, std::string>{{0, "odd.qb"}, {3, "rocks.qb"}}));

    const sTheme* sahara = table.findTheme("sahara");
    ASSERT_NE(sahara, nullptr);
    EXPECT_EQ(sahara->backgroundPaths, (std::vector<std::string>{"d.h3d", "e.h3d"}));
    // Sections a theme leaves out give empty values, and the theme is still listed.
    EXPECT_EQ(sahara->roadImage, "");
    EXPECT_EQ(sahara->environment, "");
    EXPECT_TRUE(sahara->groundModels.empty());

    EXPECT_EQ(table.findTheme("Green"), nullptr);
    EXPECT_EQ(table.findTheme("skipped"), nullptr);

    // An empty file holds no themes, so the count falls from 3 to 0. The table reference stays
    // good across the reload, but green and sahara point to themes of the earlier load and are not
    // used after it.
    write("levels/themes.json", "");
    reloadThemes();
    EXPECT_EQ(table.getThemeCount(), 0u);
    EXPECT_EQ(table.getFirstTheme(), nullptr);
}
