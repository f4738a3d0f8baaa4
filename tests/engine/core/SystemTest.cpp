/*
 * Walks the global system registry through one life cycle: register, look up by exact name, update
 * once, then delete. Two counters show which calls reached the objects.
 */
#include "engine/core/System.h"

#include <gtest/gtest.h>

namespace
{

int gUpdates = 0;
int gDeleted = 0;

class CountingSystem : public Zek::System
{
public:
    explicit CountingSystem(bool ok) : mOk(ok) {}
    ~CountingSystem() override { ++gDeleted; }
    bool Init() override { return mOk; }
    void Update(float) override { ++gUpdates; }
    bool mOk;
};

TEST(Systems, RegisterFindUpdateDelete)
{
    EXPECT_TRUE(RegisterSystem("Video", new CountingSystem(true)));
    // Sits on the stack, so the registry must not delete it; its own destructor raises gDeleted
    // after the checks below.
    CountingSystem refused(false);
    EXPECT_FALSE(RegisterSystem("Broken", &refused));
    EXPECT_NE(FindSystem("Video"), nullptr);
    EXPECT_EQ(FindSystem("video"), nullptr);
    EXPECT_EQ(FindSystem("Broken"), nullptr);
    UpdateAllSystems(0.016f);
    EXPECT_EQ(gUpdates, 1);
    DeleteAllSystems();
    EXPECT_EQ(gDeleted, 1);
    EXPECT_EQ(gSystems.Count(), 0);
    EXPECT_EQ(FindSystem("Video"), nullptr);
}

}  // namespace
