/*
 * Points golf play at the installed settings object, which is borrowed, never copied or deleted
 * here.
 */
#include "game/golf/course/CourseSettings.h"

namespace
{
IGolfSettings gDefaultSettings;
}

IGolfSettings* gGolfSettings = &gDefaultSettings;

void GolfSettings_Set(IGolfSettings* settings)
{
    gGolfSettings = settings ? settings : &gDefaultSettings;
}
