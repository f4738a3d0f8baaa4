#pragma once
// The course the game shows until the loading screen exists: the course of the "Course" console variable
// (a course information XML), or the demo course, loaded with the course environment, and the camera
// placed at its first tee looking down the first hole.
//
// Main thread only.

class CCamera;

// Loads the start course (once; later calls only place the camera again) and puts the camera at its first
// tee. False when the course information could not be read; the camera is placed all the same.
bool CourseWiring_ShowStartCourse(CCamera* camera);
// Takes the start course out again; nothing when none is loaded.
void CourseWiring_UnloadStartCourse();
// The course information XML the start course is loaded from.
const char* CourseWiring_GetStartCoursePath();
