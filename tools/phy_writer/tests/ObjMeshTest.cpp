/*
 * Checks parseObjMesh on a text that mixes index forms and on bad texts, comparing whole error
 * messages.
 */
#include "tools/phy_writer/ObjMesh.h"

#include <gtest/gtest.h>

// The quad splits into 0 1 2 and 0 2 3. In the second face, -4, -2 and -1 count back from four
// vertices to 0, 2 and 3. The "o" and "vn" lines add nothing.
TEST(ObjMesh, FansFacesIntoTriangles)
{
    const char* text = "# quad and triangle\n"
                       "o ramp\nv 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\n"
                       "f 1//1 2//1 3//1 4//1\n"
                       "f -4/1 -2 -1\n";
    Tesk::sMeshData mesh;
    std::string error;
    ASSERT_TRUE(tools::parseObjMesh(text, mesh, error)) << error;
    EXPECT_EQ(mesh.vertices.size(), 4);
    EXPECT_EQ(mesh.vertices[2], btVector3(1, 0, 1));
    EXPECT_EQ(mesh.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 2, 3}));
}

TEST(ObjMesh, RejectsBadInputNamingTheLine)
{
    // With three vertices, 4 and -4 both fall just outside the range, and 0 is no index at all.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"v 0 0\n", "line 1: bad vertex"},
        {"v 0 0 x\n", "line 1: bad vertex"},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: bad face"},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n", "line 4: bad face"},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n", "line 4: bad face"},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf -4 1 2\n", "line 4: bad face"},
        {"v 0 0 0\n", "no faces"},
    };
    for (const auto& c : cases)
    {
        Tesk::sMeshData mesh;
        std::string error;
        EXPECT_FALSE(tools::parseObjMesh(c.text, mesh, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
