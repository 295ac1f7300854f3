#pragma once
// Begin/end drawing that stays flat in memory during selection and feedback passes. The
// system's GL loses the vertex storage of everything it renders from a buffer in those modes
// (begin/end vertices and display lists alike: about 35 bytes a triangle, and the whole
// current vertex buffer when the context goes); vertices it reads from client memory cost
// nothing. So while a pass is open the vertices are gathered here and drawn as a client
// array at End; outside a pass every call goes to GL unchanged.
//
// One pass at a time, like KytContents::bPickMode. Every selection or feedback pass of the
// library opens and closes through RenderMode.

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

class KytSelectGl {
public:
    // glRenderMode, noting whether a selection or feedback pass is now open.
    static GLint RenderMode(GLenum mode);
    static bool InPass() { return s_bPass; }

    static void Begin(GLenum mode)
    {
        if (s_bPass && StillInPass())
            BeginBatch(mode);
        else
            glBegin(mode);
    }
    static void End()
    {
        if (s_bBatch)
            DrawBatch();
        else
            glEnd();
    }
    static void Vertex3f(GLfloat x, GLfloat y, GLfloat z)
    {
        if (s_bBatch)
            Add(x, y, z);
        else
            glVertex3f(x, y, z);
    }
    static void Vertex3fv(const GLfloat* v)
    {
        if (s_bBatch)
            Add(v[0], v[1], v[2]);
        else
            glVertex3fv(v);
    }
    static void Vertex3d(GLdouble x, GLdouble y, GLdouble z)
    {
        if (s_bBatch)
            Add(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
        else
            glVertex3d(x, y, z);
    }
    static void Vertex3dv(const GLdouble* v) { Vertex3d(v[0], v[1], v[2]); }

    // The filled quadrics, with GLU's own tessellation in a pass (only the surface matters
    // there) and GLU itself outside one.
    static void Cylinder(GLUquadric* q, double base, double top, double height, int slices,
                         int stacks);
    static void Disk(GLUquadric* q, double inner, double outer, int slices, int loops);
    static void PartialDisk(GLUquadric* q, double inner, double outer, int slices, int loops,
                            double startDegrees, double sweepDegrees);
    static void Sphere(GLUquadric* q, double radius, int slices, int stacks);

private:
    // GL's own mode: a pass someone closed without RenderMode is over here too.
    static bool StillInPass();
    static void BeginBatch(GLenum mode);
    static void DrawBatch();
    static void Add(GLfloat x, GLfloat y, GLfloat z)
    {
        s_aVertices.push_back(x);
        s_aVertices.push_back(y);
        s_aVertices.push_back(z);
    }

    static bool s_bPass;
    // Between a Begin and End that gather.
    static bool s_bBatch;
    static GLenum s_eMode;
    static std::vector<GLfloat> s_aVertices;
};
