#pragma once
// A course's hole lengths as the pages show them, measured as the course set-up measures them: from each tee
// slot over the hole's aim point to its first pin, out of the course XML's holes and its "objects_list.xml".
// The catalogue measures every course it lists once per change of its files (CourseScan.h); the rest of the
// game asks here for a course it reads itself.

#include "engine/core/Str.h"

namespace Zek
{
class CXmlNode;
}  // namespace Zek

// The length of each of a course's 18 holes from each tee slot (red, yellow, white, black), in whole metres
// as the course set-up measures them (tee, aim point, the hole's first pin); -1 where the hole or the tee is
// missing.
struct CourseHoleLengths
{
    static constexpr int kHoles = 18;
    static constexpr int kTeeSlots = 4;

    CourseHoleLengths();
    // hole 0..17, slot 0..3; -1 outside.
    int Get(int hole, int slot) const;

    int metres[kHoles][kTeeSlots];
};

// The hole lengths of a course from its course XML's root (its holes and tee type names, as the course
// set-up reads them) and the root of its "objects_list.xml" (named file in log lines).
void CourseHoleLengths_Compute(const Zek::CXmlNode* courseRoot, Zek::CXmlNode* objectsRoot, const char* file,
                               CourseHoleLengths& out);

// The names of a course XML's tee types, red, yellow, white and black, as the course set-up reads them: its
// "Types"'s, or without "Types" the types' own names.
void CourseTeeTypeNames(const Zek::CXmlNode* courseRoot, Zek::CStr names[CourseHoleLengths::kTeeSlots]);
