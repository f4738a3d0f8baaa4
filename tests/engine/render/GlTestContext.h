#pragma once
// The hidden window with an OpenGL 4.6 core context that the GL tests draw in (Mesa under Xvfb; Mesa is
// told to offer 4.6). A suite opens it in SetUpTestSuite and closes it in TearDownTestSuite; without a
// display, or when no such context can be had, Open returns null and the cases skip themselves
// (GL_TEST_SKIP_WITHOUT_CONTEXT in SetUp).

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace GlTestContext
{

inline GLFWwindow*& Window()
{
    static GLFWwindow* window = nullptr;
    return window;
}

// Creates the window and makes its context current; null without a display or a GL 4.6 core context.
inline GLFWwindow* Open(int width, int height, const char* title)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return nullptr;
    setenv("MESA_GL_VERSION_OVERRIDE", "4.6", 1);
    setenv("MESA_GLSL_VERSION_OVERRIDE", "460", 1);
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 6);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    Window() = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (Window())
        glfwMakeContextCurrent(Window());
    return Window();
}

inline void Close()
{
    if (Window())
        glfwDestroyWindow(Window());
    Window() = nullptr;
    glfwTerminate();
}

}  // namespace GlTestContext

#define GL_TEST_SKIP_WITHOUT_CONTEXT()                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!GlTestContext::Window())                                                                                  \
            GTEST_SKIP() << "no display or no GL 4.6 core context: run under xvfb-run";                                \
    } while (0)
