/*
 * Works out the length of each hole from each tee slot in two steps, so the course XML can be
 * dropped before the objects list is loaded. ReadLayout keeps the holes' figures and tee type
 * names; MeasureLayout puts them into a fresh CourseData, which reads the objects and computes.
 * CopyGolfObjects cuts an objects list down so that one small copy can serve several courses. A
 * length of -1 means there is none.
 */
#include "game/screens/CourseHoleLengths.h"

#include <cstring>
#include <memory>
#include <strings.h>

#include "engine/core/Xml.h"
#include "game/golf/course/CourseData.h"
#include "game/screens/CourseScan.h"

static_assert(CourseHoleLengths::kHoles == kCourseHoles && CourseHoleLengths::kTeeSlots == TEE_SLOTS,
              "the catalogue keeps a length for every hole and tee slot of the course set-up");

namespace CourseScan
{

void ReadLayout(const Zek::CXmlNode* courseRoot, CourseLayout& layout)
{
    const auto course = std::make_unique<CourseData>();
    layout.hasHoles = course->ReadHoles(courseRoot);
    for (int n = 0; n < kCourseHoles; ++n)
    {
        layout.par[n] = course->mHoles[n].par;
        layout.value[n] = course->mHoles[n].value;
        layout.number[n] = course->mHoles[n].number;
    }
    CourseTeeTypeNames(courseRoot, layout.teeNames);
}

void MeasureLayout(const CourseLayout& layout, Zek::CXmlNode* objectsRoot, const char* file, CourseHoleLengths& out)
{
    // Reset first, so a course without holes or objects ends with -1 everywhere instead of earlier
    // results.
    out = CourseHoleLengths();
    if (!layout.hasHoles || !objectsRoot)
        return;
    const auto course = std::make_unique<CourseData>();
    for (int n = 0; n < kCourseHoles; ++n)
    {
        course->mHoles[n].par = layout.par[n];
        course->mHoles[n].value = layout.value[n];
        course->mHoles[n].number = layout.number[n];
    }
    course->ReadObjects(objectsRoot, file, layout.teeNames);
    // The first candidate becomes the pin before the lengths are computed; a hole without
    // candidates keeps the pin it has.
    for (CourseHole& h : course->mHoles)
        if (h.pinCandidates.Count() > 0)
            h.pin = h.pinCandidates[0];
    course->ComputeLengths();
    // A hole whose par is -1 gets -1 in each slot, whatever was computed for it.
    for (int n = 0; n < kCourseHoles; ++n)
        for (int s = 0; s < TEE_SLOTS; ++s)
            out.metres[n][s] = course->mHoles[n].par == -1 ? -1 : course->mHoles[n].lengths[s];
}

void CopyGolfObjects(const Zek::CXmlNode* objects, Zek::CXmlDocument& into)
{
    into.Clear();
    Zek::CXmlNode* root = into.NewElement("Objects");
    into.SetRoot(root);
    for (const Zek::CXmlNode* n = objects->GetFirstChild(); n; n = n->GetNext())
    {
        if (n->GetKind() != Zek::XML_ELEMENT || strncasecmp(n->GetAttribute("type", ""), "golf_", 5) != 0)
            continue;
        Zek::CXmlNode* copy = root->AddElement(n->GetName());
        // An attribute the source lacks stays absent in the copy, not present and empty.
        for (const char* name : {"type", "index", "pos"})
            if (const Zek::CXmlAttribute* a = n->FindAttribute(name))
                copy->AddAttribute(name, a->GetValue());
    }
}

}  // namespace CourseScan

CourseHoleLengths::CourseHoleLengths()
{
    for (auto& hole : metres)
        for (int& m : hole)
            m = -1;
}

int CourseHoleLengths::Get(int hole, int slot) const
{
    // Out-of-range indices give the same -1 as a missing length.
    if (hole < 0 || hole >= kHoles || slot < 0 || slot >= kTeeSlots)
        return -1;
    return metres[hole][slot];
}

void CourseTeeTypeNames(const Zek::CXmlNode* courseRoot, Zek::CStr names[CourseHoleLengths::kTeeSlots])
{
    static const char* const kTeeTypes[TEE_SLOTS] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
    const Zek::CXmlNode* types = courseRoot->FindElement("Types");
    // Defaults apply only when "Types" is absent altogether. A "Types" holding just golf_tee="x"
    // yields "", "x", "", "".
    for (int i = 0; i < TEE_SLOTS; ++i)
        names[i] = types ? types->GetAttribute(kTeeTypes[i], "") : kTeeTypes[i];
}

void CourseHoleLengths_Compute(const Zek::CXmlNode* courseRoot, Zek::CXmlNode* objectsRoot, const char* file,
                               CourseHoleLengths& out)
{
    out = CourseHoleLengths();
    if (!courseRoot)
        return;
    CourseScan::CourseLayout layout;
    CourseScan::ReadLayout(courseRoot, layout);
    CourseScan::MeasureLayout(layout, objectsRoot, file, out);
}
