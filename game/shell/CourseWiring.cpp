/*
 * Loads one course into the environment and aims a camera from its first tee towards the first
 * hole's pin. The path comes from a console variable, with a built-in course when that is empty. A
 * file-wide flag records that the load has been done, so a repeated show only reads the tee again
 * and places the camera, and the unload acts only after a show.
 */
#include "game/shell/CourseWiring.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"

#include <strings.h>

CConsoleVar Course("Course", "");

namespace
{
const char* const kDemoCourse = "courses/zel_demo/Course.xml";
constexpr float kEyeHeight = 1.8f;
bool sLoaded = false;

// The first pin of hole 1 in world metres; false when the list names none.
bool FindFirstPin(const char* coursePath, Zek::Vector3& pin)
{
    Zek::CXmlDocument list;
    Zek::CXmlNode* root = list.LoadFile(GetSiblingPath(coursePath, "objects_list.xml").GetBuffer());
    for (Zek::CXmlNode* n = root ? root->GetFirstChild() : nullptr; n; n = n->GetNext())
    {
        // An entry without an index reads as -1 and so never matches hole 1.
        if (n->GetKind() != Zek::XML_ELEMENT || strcasecmp(n->GetAttribute("type", ""), "golf_pin") != 0 ||
            n->GetAttributeInt("index", -1) != 1)
            continue;
        const Zek::Vector3 p = Course_ReadPosition(*n, "pos", Zek::Vector3(0.0f, 0.0f, 0.0f), coursePath);
        // List positions are eighths of a metre from the point (256, 256) on the ground: x 80, y
        // 40, z -160 gives (266, 5, 236).
        pin = Zek::Vector3(256.0f + p.x * 0.125f, p.y * 0.125f, 256.0f + p.z * 0.125f);
        return true;
    }
    return false;
}
}  // namespace

const char* CourseWiring_GetStartCoursePath()
{
    const char* chosen = Course.GetString();
    return chosen && *chosen ? chosen : kDemoCourse;
}

bool CourseWiring_ShowStartCourse(CCamera* camera)
{
    const char* path = CourseWiring_GetStartCoursePath();
    bool ok = true;
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f);
    if (!sLoaded)
    {
        ok = gEnvironment.LoadCourse(path, &tee);
        // Set whatever the load returned, so a later call does not load again.
        sLoaded = true;
    }
    else
    {
        CourseInfo info;
        ok = info.Load(path) > 0 || info.infoRead;
        tee = info.firstTee;
    }
    if (!camera || !camera->entity)
        return ok;

    // Without a pin in the list the camera looks along +z from the tee.
    Zek::Vector3 target = tee + Zek::Vector3(0.0f, 0.0f, 100.0f);
    Zek::Vector3 pin;
    if (FindFirstPin(path, pin))
        target = pin;
    const Zek::Vector3 eye = tee + Zek::Vector3(0.0f, kEyeHeight, 0.0f);
    camera->entity->SetLookAt(eye, target, Zek::Vector3(0.0f, 1.0f, 0.0f));
    // The sky shows through wherever no sky box is drawn.
    const Zek::Color sky = gLandscapeSettings.GetLightSettings().skyCol;
    camera->clearColor = Zek::Vector4(sky.r / 255.0f, sky.g / 255.0f, sky.b / 255.0f, 1.0f);
    return ok;
}

void CourseWiring_UnloadStartCourse()
{
    if (!sLoaded)
        return;
    UnloadCourse();
    sLoaded = false;
}
