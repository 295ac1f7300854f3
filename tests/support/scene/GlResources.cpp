#include "tests/support/scene/GlResources.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <atomic>

#include "platform/wgl/Wgl.h"

namespace {

std::atomic<int> quadrics{0};
std::atomic<long> passBegins{0};
// The mode the last glRenderMode call of the current thread asked for.
thread_local GLenum renderMode = GL_RENDER;

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The test program's own quadric calls stand before GLU's: every one the libraries make or
// delete is counted on its way through.
extern "C" GLUquadric* gluNewQuadric()
{
    static const auto real = Next<GLUquadric* (*)()>("gluNewQuadric");
    GLUquadric* q = real();
    if (q)
        ++quadrics;
    return q;
}

extern "C" void gluDeleteQuadric(GLUquadric* q)
{
    static const auto real = Next<void (*)(GLUquadric*)>("gluDeleteQuadric");
    if (q)
        --quadrics;
    real(q);
}

// glRenderMode and glBegin pass through the program's own definitions too: a glBegin while a
// selection or feedback pass is open is counted.
extern "C" GLint glRenderMode(GLenum mode)
{
    static const auto real = Next<GLint (*)(GLenum)>("glRenderMode");
    const GLint result = real(mode);
    if (mode == GL_RENDER || mode == GL_SELECT || mode == GL_FEEDBACK)
        renderMode = mode;
    return result;
}

extern "C" void glBegin(GLenum mode)
{
    static const auto real = Next<void (*)(GLenum)>("glBegin");
    if (renderMode != GL_RENDER)
        ++passBegins;
    real(mode);
}

namespace scene_test {

int LiveLists(unsigned int scan)
{
    const GLuint first = quor::wgl::FirstListName();
    int n = 0;
    for (GLuint id = first; id - first < scan; ++id)
        n += glIsList(id) == GL_TRUE;
    return n;
}

int LiveQuadrics()
{
    return quadrics.load();
}

long BeginsInPasses()
{
    return passBegins.load();
}

void OpenPass(GLenum type, std::vector<GLuint>& select, std::vector<GLfloat>& feedback)
{
    if (type == GL_SELECT) {
        glSelectBuffer(static_cast<GLsizei>(select.size()), select.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(0);
    } else {
        glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), type, feedback.data());
        glRenderMode(GL_FEEDBACK);
    }
}

} // namespace scene_test
