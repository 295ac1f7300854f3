#pragma once
// What a context holds for the objects drawn in it: display lists (asked of GL itself) and
// GLU quadrics (counted as they are made and deleted), so a test sees a resource that outlives
// its owner; and glBegin inside a pass, which makes GL keep its vertex storage for good.

#include <GL/gl.h>

#include <vector>

namespace scene_test {

// Display lists of the current context among the first `scan` names of its life (a context the
// window system's stand-in hands out again names its lists past its earlier lives').
int LiveLists(unsigned int scan = 1u << 16);
// Quadrics made and not yet deleted in this process.
int LiveQuadrics();
// glBegin calls made, by anyone, while GL was in a selection or feedback pass (the mode read from
// the program's own glRenderMode calls, so that counting asks GL nothing and changes nothing).
long BeginsInPasses();
// Opens a selection pass (type GL_SELECT, into `select`, one name pushed) or a feedback pass of
// the type (into `feedback`), as a print, an export or a host's hit test opens one.
void OpenPass(GLenum type, std::vector<GLuint>& select, std::vector<GLfloat>& feedback);

} // namespace scene_test
