#include <gtest/gtest.h>

#include "engine/core/AABB.h"
#include "engine/render/MeshFile.h"

// The generated cup reads as one part, 108 mm across and 102 mm deep below the rim, in the engine's y-up.
TEST(CupMesh, GeneratedCupHasRegulationSize)
{
    Zek::TArray<MeshData> parts;
    ASSERT_EQ(Msh_Read("content_parvane/meshes/hvg_cup.msh", 1.0f, parts), 1);
    const MeshData& cup = parts[0];
    ASSERT_GT(cup.indices.Count(), 0);
    EXPECT_EQ(cup.indices.Count() % 3, 0);
    const Zek::AABB box = cup.ComputeBounds();
    EXPECT_NEAR(box.max.x - box.min.x, 0.108f, 1e-3f);
    EXPECT_NEAR(box.max.z - box.min.z, 0.108f, 1e-3f);
    EXPECT_NEAR(box.min.y, -0.102f, 1e-4f);
    EXPECT_NEAR(box.max.y, 0.0f, 1e-4f);
}
