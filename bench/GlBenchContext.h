#pragma once
// The GL context the GL benchmarks draw in: a hidden 64 x 64 window with a 4.6 core context (Mesa is told
// to offer 4.6) made current, and the engine log sent to /dev/null so that logging costs no disk time.

#include "engine/core/Log.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>

// The current window, or null without a display or when GLFW or the window cannot be made.
inline GLFWwindow* OpenGlBenchContext(const char* title)
{
    if (!std::getenv("DISPLAY"))
        return nullptr;
    setenv("MESA_GL_VERSION_OVERRIDE", "4.6", 1);
    setenv("MESA_GLSL_VERSION_OVERRIDE", "460", 1);
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 6);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(64, 64, title, nullptr, nullptr);
    if (!window)
        return nullptr;
    glfwMakeContextCurrent(window);
    gLog.Open("/dev/null");
    return window;
}
