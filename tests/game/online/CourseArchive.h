#pragma once
// A course archive as a course download brings it, for the tests that download one: a playable course of its
// own online id (a red tee on each of its 18 holes), whose first hole is a par 3 of 150 m (164 yards), padded
// with a stored zone file to at least the given size.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/core/QpkBuilder.h"

inline std::string CourseArchive(int onlineId, const char* build = "2", size_t atLeast = 0)
{
    const std::string id = std::to_string(onlineId);
    std::string objects = "<Objects>\n  <p type=\"golf_pin\" index=\"1\" pos=\"0 0 1200\"/>\n";
    for (int hole = 1; hole <= 18; ++hole)
        objects += "  <t type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"0 0 0\"/>\n";
    std::vector<QpkTestEntry> files = {{"Course.xml", "<CourseInfo><Info CourseName=\"Course " + id +
                                                          "\" online_id=\"" + id + "\" Build=\"" + build +
                                                          "\"/><Course Hole1=\"3 1 0\"/></CourseInfo>"},
                                       {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"},
                                       {"objects_list.xml", objects + "</Objects>"}};
    if (atLeast > 0)
        files.push_back({"p0_0/hmap.raw", std::string(atLeast, 'h')});
    const std::vector<uint8_t> bytes = BuildQpk(files);
    return std::string(bytes.begin(), bytes.end());
}
