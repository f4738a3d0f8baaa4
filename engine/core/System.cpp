/*
 * Keeps the engine's subsystems in one global list in registration order; lookup, the per-frame
 * update and deletion walk it from the front, so an earlier system is updated and deleted before a
 * later one.
 */
#include "engine/core/System.h"

#include <cstring>

Zek::TPodArray<Zek::System*> gSystems;

bool RegisterSystem(const char* name, Zek::System* system)
{
    if (!system)
        return false;
    system->name = name;
    if (!system->Init())
        return false;
    // Reached only after Init succeeds, so a refused system is never updated or deleted through
    // the list.
    gSystems.Add(system);
    return true;
}

Zek::System* FindSystem(const char* name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < gSystems.Count(); ++i)
        if (std::strcmp(gSystems[i]->name.GetBuffer(), name) == 0)
            return gSystems[i];
    return nullptr;
}

void UpdateAllSystems(float dt)
{
    for (int32_t i = 0; i < gSystems.Count(); ++i)
        gSystems[i]->Update(dt);
}

void DeleteAllSystems()
{
    for (int32_t i = 0; i < gSystems.Count(); ++i)
        delete gSystems[i];
    gSystems.Clear();
}
