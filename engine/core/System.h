#pragma once
// Named engine subsystems that the frame loop updates before the game (the video system is the one in
// this program). Registered in order by Engine_Init, updated every frame, deleted at shutdown.

#include "engine/core/Array.h"
#include "engine/core/Str.h"

namespace Zek
{

class System
{
public:
    virtual ~System() = default;
    // Called once by RegisterSystem; false refuses the registration (the caller keeps the object).
    virtual bool Init() { return true; }
    // Called every frame with the frame time, before the game updates.
    virtual void Update(float dt) { (void)dt; }

    CStr name;
};

}  // namespace Zek

extern Zek::TPodArray<Zek::System*> gSystems;

// Names the system and calls its Init; on success it joins gSystems (which then owns it).
bool RegisterSystem(const char* name, Zek::System* system);
// The first registered system with exactly this name, or null.
Zek::System* FindSystem(const char* name);
void UpdateAllSystems(float dt);
// Deletes every registered system in registration order and empties the list.
void DeleteAllSystems();
