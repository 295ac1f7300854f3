#pragma once
// The pixel format the window system's GL tests ask of a window: double-buffered, 32-bit
// colour, a 24-bit depth buffer.
#include "platform/wgl/Wgl.h"

namespace quor::test {

inline wgl::PIXELFORMATDESCRIPTOR WindowGlFormat()
{
    wgl::PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = wgl::PFD_DRAW_TO_WINDOW | wgl::PFD_SUPPORT_OPENGL | wgl::PFD_DOUBLEBUFFER;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    return pfd;
}

}  // namespace quor::test
