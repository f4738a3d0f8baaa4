// golf_flight_table: flies every club of the club table (or one launch given on the command line) over flat
// ground and prints one CSV line per shot, for checking the ball flight against real golf.
//   golf_flight_table [--speed <mph> --launch <deg> --backspin <rpm> --sidespin <rpm>] [--drag <factor>]
//                     [--legacy]
// Runs in the run folder, where the shared surface physics are generated.
#include "FlightRig.h"

#include "engine/core/Units.h"
#include "game/shotinput/ClubTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{

bool ReadFloat(int& i, int argc, char** argv, float& out)
{
    if (i + 1 >= argc)
        return false;
    char* end = nullptr;
    out = std::strtof(argv[++i], &end);
    return end && *end == '\0';
}

void PrintLine(const char* club, float mph, float launch, float back, float side, const FlightRig::Result& r)
{
    std::printf("%s,%.1f,%.1f,%.0f,%.0f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f\n", club, mph, launch, back, side, r.carry,
                r.carry * kMetresToYards, r.apex, r.apex * kMetresToYards, r.landAngle, r.total,
                r.total * kMetresToYards);
}

}  // namespace

int main(int argc, char** argv)
{
    float speed = -1.0f, launch = 0.0f, back = 0.0f, side = 0.0f, drag = 1.0f;
    bool custom = false;
    for (int i = 1; i < argc; ++i)
    {
        float* target = nullptr;
        if (!std::strcmp(argv[i], "--speed"))
            target = &speed, custom = true;
        else if (!std::strcmp(argv[i], "--launch"))
            target = &launch;
        else if (!std::strcmp(argv[i], "--backspin"))
            target = &back;
        else if (!std::strcmp(argv[i], "--sidespin"))
            target = &side;
        else if (!std::strcmp(argv[i], "--drag"))
            target = &drag;
        else if (!std::strcmp(argv[i], "--legacy"))
        {
            golf_newphysics.SetBool(false);
            continue;
        }
        if (!target || !ReadFloat(i, argc, argv, *target))
        {
            std::fprintf(stderr,
                         "usage: golf_flight_table [--speed <mph> --launch <deg> --backspin <rpm> --sidespin <rpm>] "
                         "[--drag <factor>] [--legacy]\n");
            return 2;
        }
    }
#ifdef ZEL_RUN_FOLDER
    if (!std::filesystem::exists(kGlobalPhysicsPath))
        std::filesystem::current_path(ZEL_RUN_FOLDER);
#endif
    if (!FlightRig::MakeGround(GLOBALSURFACE_FAIRWAY))
    {
        std::fprintf(stderr, "golf_flight_table: no terrain zone\n");
        return 1;
    }
    gMasterDrag = drag;
    ClubTable_Build(gClubBags);
    CPlayerBall ball;
    std::printf("club,ball_speed_mph,launch_deg,backspin_rpm,sidespin_rpm,carry_m,carry_yd,apex_m,apex_yd,"
                "land_angle_deg,total_m,total_yd\n");
    if (custom)
    {
        CShotData shot = FlightRig::MakeShot(speed, launch, back, side);
        PrintLine("custom", speed, launch, back, side, FlightRig::Fly(ball, shot));
        return 0;
    }
    for (const ClubInfo& c : gClubTable)
    {
        CShotData shot = FlightRig::MakeShot(c.ballSpeed, c.launch, c.spin, 0.0f);
        PrintLine(c.name, c.ballSpeed, c.launch, c.spin, 0.0f, FlightRig::Fly(ball, shot));
    }
    return 0;
}
