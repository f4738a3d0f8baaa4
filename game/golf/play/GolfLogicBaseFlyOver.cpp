// The hole fly-over of the golf logic base and its top-list and result-line services.
#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/TopList.h"

#include "engine/core/FileWriter.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/landscape/Foliage.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace
{
constexpr float kFlyoverSpeed = 60.0f;  // metres per second

// A blend from wherever the camera was into the fly-over, once per game.
float gFlyoverBlendTimer = 0.0f;
bool gFlyoverBlendDone = false;

// The course as the service is told it: its name, or the name of its folder (or archive) when it has none;
// never where it lies on this machine (a downloaded course's path holds the user's home folder).
Zek::CStrL ResultLineCourse()
{
    if (!gCourse.mDisplayName.IsEmpty())
        return Zek::CStrL(gCourse.mDisplayName.GetBuffer());
    std::string path = gCourse.mCourseName.GetBuffer();
    for (char& c : path)
        if (c == '\\')
            c = '/';
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    std::string name = path.substr(path.find_last_of('/') + 1);
    // A course's XML is named after nothing of the course's: its folder is.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && strcasecmp(name.c_str() + dot, ".xml") == 0 && name.size() < path.size())
    {
        path.resize(path.size() - name.size() - 1);
        name = path.substr(path.find_last_of('/') + 1);
    }
    else if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return Zek::CStrL(name.c_str());
}

float Length(const Zek::Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Zek::Vector3 UnitOrForward(const Zek::Vector3& v)
{
    const float length = Length(v);
    return length > 0.0f ? v * (1.0f / length) : Zek::Vector3(0.0f, 0.0f, -1.0f);
}

Zek::Vector3 CameraPosition()
{
    return gGolfCamera && gGolfCamera->entity ? gGolfCamera->entity->GetWorldPosition()
                                              : Zek::Vector3(0.0f, 0.0f, 0.0f);
}

bool IsZero(const Zek::Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The camera's room around the trees: metres above a crown, around its footprint, and the rise per metre of
// the slope it climbs towards a tree (and comes down behind it) at the fly-over's speed.
constexpr float kTreeClearance = 3.0f;
constexpr float kTreeSideClearance = 2.0f;
constexpr float kTreeSlope = 0.6f;
// How far from the camera a tree can still raise it: the tallest tree a course plants over the slope. The trees
// right under the camera are asked for on their own first, so that a forest with more trees around than one
// query takes never leaves out the one the camera would pass through.
constexpr float kTreeReach = 80.0f;
constexpr float kTreeUnder = 16.0f;
constexpr int kMaxFlyoverTrees = 256;
constexpr float kGroundClearance = 2.0f;
constexpr float kNoFloor = -1.0e30f;

int CourseTreesIn(const Zek::AABB& area, Zek::AABB* out, int maxCount)
{
    FoliageInstance* found[kMaxFlyoverTrees];
    const int n = gFoliage.QueryVolume(area, found, std::min(maxCount, kMaxFlyoverTrees));
    for (int i = 0; i < n; ++i)
        out[i] = found[i]->box;
    return n;
}

// The floor one tree sets at the point's place.
float TreeFloor(const Zek::AABB& tree, const Zek::Vector3& point)
{
    // Flat distance from the point to the crown's footprint widened by the side clearance.
    const float dx = std::fmax(std::fmax(tree.min.x - kTreeSideClearance - point.x, 0.0f),
                               point.x - tree.max.x - kTreeSideClearance);
    const float dz = std::fmax(std::fmax(tree.min.z - kTreeSideClearance - point.z, 0.0f),
                               point.z - tree.max.z - kTreeSideClearance);
    const float away = std::sqrt(dx * dx + dz * dz);
    return tree.max.y + kTreeClearance - kTreeSlope * away;
}

FlyoverTreeQuery gFlyoverTrees = CourseTreesIn;
}  // namespace

void GolfLogic_SetFlyoverTrees(FlyoverTreeQuery query)
{
    gFlyoverTrees = query ? query : CourseTreesIn;
}

float Flyover_Floor(const Zek::Vector3& point)
{
    float floor = kNoFloor;
    const float ground = gZoneManager.GetHeight(point, nullptr, kNoFloor);
    if (ground > kNoFloor)
        floor = ground + kGroundClearance;
    Zek::AABB trees[kMaxFlyoverTrees];
    for (const float reach : {kTreeUnder, kTreeReach})
    {
        const Zek::AABB area(Zek::Vector3(point.x - reach, -1.0e6f, point.z - reach),
                             Zek::Vector3(point.x + reach, 1.0e6f, point.z + reach));
        const int n = gFlyoverTrees(area, trees, kMaxFlyoverTrees);
        for (int i = 0; i < n; ++i)
            floor = std::fmax(floor, TreeFloor(trees[i], point));
    }
    return floor;
}

float CGolfLogic::BuildFlyoverPath()
{
    mFlyoverPath.Clear();
    mFlyoverPath.SetMode(Zek::TSpline<Zek::Vector3>::Mode_Extrapolate);
    const int hole = mHole;
    if (hole < 1 || hole > 18)
        return 0.0f;
    const CourseHole& record = gCourse.mHoles[hole - 1];
    Zek::Vector3 start = record.tees[3];
    if (IsZero(start))
        start = record.tees[2];
    if (IsZero(start))
        start = record.tees[1];
    Zek::Vector3 aim = record.aim;
    const Zek::Vector3 pin = record.pin;
    const float ground = gZoneManager.GetHeight(aim, nullptr, aim.y - 5.0f);
    aim.y = std::fmax(aim.y, std::fmax(ground + 5.0f, pin.y + 5.0f));

    const bool par3 = record.par == 3;
    const Zek::Vector3 d = UnitOrForward(par3 ? pin - start : aim - start);
    const Zek::Vector3 camera = start + Zek::Vector3(0.0f, 2.0f, 0.0f) - d * 10.0f;
    const float total = Length(pin - camera) / kFlyoverSpeed;
    mFlyoverPath.AddKey(0.0f, camera);
    const Zek::Vector3 lastLeg = par3 ? pin - camera : pin - aim;
    // The course record keeps one aim point per hole.
    if (!par3)
        mFlyoverPath.AddKey(total * 0.5f, aim);
    mFlyoverPath.AddKey(total, pin - UnitOrForward(lastLeg) * 20.0f);
    // Each leg lasts in proportion to its length, so the camera keeps an even speed along the whole path.
    mFlyoverPath.ReparameterizeByLength(total);
    return total;
}

bool CGolfLogic::UpdateFlyover(float dt)
{
    const int n = mFlyoverPath.GetNumKeys();
    if (n == 0)
        return true;
    const float total = mFlyoverPath.GetTimes()[n - 1];
    const float e = Ease_CubicInOut(total > 0.0f ? mFlyoverTime / total : 1.0f);
    const float s = e * total;
    Zek::Vector3 q = mFlyoverPath.Evaluate(s);
    Zek::Vector3 direction = mFlyoverPath.EvaluateFirstDerivative(s);
    direction.y = 0.0f;
    direction = UnitOrForward(direction);
    q.y += 5.0f - 2.0f * e;

    Zek::Vector3 position = q;
    if (dt != 0.0f)
    {
        const Zek::Vector3 current = CameraPosition();
        position = current + (q - current) * dt;
    }
    if (!gFlyoverBlendDone)
    {
        gFlyoverBlendTimer += dt;
        if (gFlyoverBlendTimer >= 1.0f)
        {
            gFlyoverBlendTimer = 0.0f;
            gFlyoverBlendDone = true;
        }
        else
        {
            const Zek::Vector3 current = CameraPosition();
            position = current + (position - current) * gFlyoverBlendTimer;
        }
    }
    // The camera passes over the trees on its way (and never under the ground), wherever the path and its
    // blend put it: the path runs straight between its points, over whatever stands there.
    position.y = std::fmax(position.y, Flyover_Floor(position));
    if (gGolfCamera && gGolfCamera->entity)
        gGolfCamera->entity->SetLookAt(position, position + direction, Zek::Vector3(0.0f, 1.0f, 0.0f));

    const bool done = mFlyoverTime >= total;
    mFlyoverTime = std::fmin(mFlyoverTime + dt * std::fmin(0.1f * total, 0.5f), total);
    return done;
}

void CGolfLogic::LoadTopList(const char* folder, const char* name, bool today)
{
    TopList& list = today ? mTodayList : mTopList;
    list.longDrive = folder && std::strcmp(folder, "ld") == 0;
    mLongDriveList = list.longDrive;
    list.entries.Clear();
    Zek::CXmlDocument doc;
    const TopList empty;
    if (!TopList_BuildPath(folder, name, today, list.path))
    {
        gGolfHud->SetTopList(TopList_ToXml(empty, doc), false);
        gGolfHud->SetTopList(TopList_ToXml(empty, doc), true);
        return;
    }
    // The file is read off the frame; the HUD shows the list once it is in (an empty one until then). A mode
    // that has ended by then takes nothing.
    gGolfHud->SetTopList(TopList_ToXml(empty, doc), today);
    auto read = std::make_shared<TopList>();
    read->path = list.path;
    read->longDrive = list.longDrive;
    auto found = std::make_shared<bool>(false);
    const Zek::CStr stamp = TopList_TodayStamp();
    const std::weak_ptr<int> alive = mAlive;
    gFileWriter.Queue([read, found, today, stamp] { *found = TopList_Load(*read, today, stamp.GetBuffer()); },
                      [this, alive, read, found, today]
                      {
                          if (alive.expired())
                              return;
                          TopList& shown = today ? mTodayList : mTopList;
                          if (shown.path != read->path)
                              return;
                          Zek::CXmlDocument xml;
                          if (*found)
                          {
                              shown.entries = read->entries;
                              gGolfHud->SetTopList(TopList_ToXml(shown, xml), today);
                              return;
                          }
                          const TopList none;
                          gGolfHud->SetTopList(TopList_ToXml(none, xml), false);
                          gGolfHud->SetTopList(TopList_ToXml(none, xml), true);
                      });
}

void CGolfLogic::SubmitToTopList(const char* name, float result, bool today, bool forceSave)
{
    TopList& list = today ? mTodayList : mTopList;
    const Zek::CStr stamp = TopList_TodayStamp();
    const bool inserted = TopList_Insert(list, name, result, stamp.GetBuffer());
    if (!inserted && !forceSave)
        return;
    Zek::CXmlDocument doc;
    gGolfHud->SetTopList(TopList_ToXml(list, doc), today);
    if (list.path.IsEmpty())
        return;
    // The entry goes into the file as it stands when it is saved (another game on the user folder may have
    // entered its own meanwhile), off the frame; the list shown is then what the file holds. A forced save with
    // nothing inserted writes the list as it is (the player cleared it).
    auto merged = std::make_shared<TopList>();
    merged->path = list.path;
    merged->longDrive = list.longDrive;
    if (!inserted)
        merged->entries = list.entries;
    const Zek::CStr entryName = Player_BoundName(name);
    const std::weak_ptr<int> alive = mAlive;
    gFileWriter.Queue(
        [merged, entryName, result, inserted, today, stamp]
        { TopList_Merge(*merged, entryName.GetBuffer(), result, !inserted, today, stamp.GetBuffer()); },
        [this, alive, merged, today]
        {
            if (alive.expired())
                return;
            TopList& shown = today ? mTodayList : mTopList;
            if (shown.path != merged->path)
                return;
            shown.entries = merged->entries;
            Zek::CXmlDocument xml;
            gGolfHud->SetTopList(TopList_ToXml(shown, xml), today);
        });
}

void CGolfLogic::PostResultLine(const char* name, int rank, float result)
{
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    const Zek::CStrL line = TopList_BuildResultLine(GameMode, mHole, player ? player->tee : TEE_YELLOW,
                                                    ResultLineCourse().GetBuffer(), name, rank, result);
    // The client puts the path right after the service address: without its leading '/' the line would
    // run into the host name and go to another host.
    Zek::CStrL path("/");
    path += line;
    // No token of the player's: the service client uses the game's own. Sent in turn with the stroke
    // reports.
    StrokeReports_Post(path.GetBuffer(), nullptr);
    StrokeReports_Update();
}

int CGolfLogic::GetTopListRank(float result, float& rankValue, float& lastValue)
{
    return TopList_GetRank(mTodayList, result, rankValue, lastValue);
}
