#pragma once
// Begin/end drawing that stays flat in memory during selection and feedback passes. The
// system's GL loses the vertex storage of everything it renders from a buffer in those modes
// (begin/end vertices and display lists alike: about 35 bytes a triangle, and the whole
// current vertex buffer when the context goes): each such draw takes a reference to the
// buffer's storage it never gives back, so a begin/end buffer once drawn in a pass stays
// when GL moves on to a new one (512 KB every few frames); vertices it reads from client
// memory cost nothing. So while a pass is open the vertices are gathered here and drawn as a
// client array at End; outside a pass every call goes to GL unchanged.
//
// A pass is what GL's own render mode says, read at each Begin: a pass the host opens itself
// (glRenderMode, then the library's drawing) gathers as well as the library's own picks. A
// selection pass and a feedback pass of positions alone need the positions alone; a feedback
// pass that reports colours (lit from normals) and texture coordinates too has each vertex
// also take GL's current colour, normal and texture coordinates as it is given, as GL would
// take them between glBegin and glEnd. A material changed inside a block goes through
// Material, which keeps it to the vertices that follow it.

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstddef>
#include <vector>

class KytSelectGl {
public:
    // Off, a pass too gets every call as it is made: the plain GL a gathered pass answers to.
    static bool bGather;

    static void Begin(GLenum mode)
    {
        s_bOpen = true;
        const GLint pass = bGather ? PassMode() : GL_RENDER;
        if (pass != GL_RENDER)
            BeginBatch(mode, pass == GL_FEEDBACK && FeedbackReportsColour());
        else
            glBegin(mode);
    }
    static void End()
    {
        s_bOpen = false;
        if (s_bBatch)
            DrawBatch();
        else
            glEnd();
        if (s_bMaterialInBlock)
            SettleMaterial();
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
    // A material set between Begin and End. GL lights each vertex with the material current
    // when the vertex is given, and the gathered vertices are lit only when drawn: so at a
    // change a batch that keeps colours draws the whole primitives it holds. A change before
    // the block's first vertex or inside a primitive (an overlay shading a quad from one
    // material to another) has each vertex keep the ambient and diffuse colours of both faces,
    // drawn at End through colour material, a face at a time; whatever the primitive, polygon
    // mode or clipping, no vertex of a pass goes to GL between glBegin and glEnd. A pass that
    // reports no colour, or lights nothing, takes the change as GL's state, in order, and draws
    // on: no value it reports depends on it.
    static void Material(GLenum face, GLenum pname, const GLfloat* params)
    {
        s_bMaterialInBlock = s_bOpen;
        if (s_bBatch && s_bAttributes)
            CutAtMaterial(face, pname, params);
        glMaterialfv(face, pname, params);
    }

    // The filled quadrics, as GLU draws them with the library's settings (filled, smooth
    // normals, faces outward, no texture coordinates): the same primitives, vertices, normals
    // and order. Outside a pass they are GLU's own calls; inside one they are gathered as any
    // other vertices, since GLU gives them to GL one by one.
    static void Cylinder(GLUquadric* q, double base, double top, double height, int slices,
                         int stacks);
    static void Disk(GLUquadric* q, double inner, double outer, int slices, int loops);
    static void PartialDisk(GLUquadric* q, double inner, double outer, int slices, int loops,
                            double startDegrees, double sweepDegrees);
    static void Sphere(GLUquadric* q, double radius, int slices, int stacks);

private:
    // GL's own mode, whoever set it: GL_RENDER outside a pass.
    static GLint PassMode();
    // The open feedback pass reports colours (and texture coordinates), not positions alone.
    static bool FeedbackReportsColour();
    static void BeginBatch(GLenum mode, bool attributes);
    static void DrawBatch();
    // Draws the first `count` vertices gathered and keeps the rest.
    static void DrawGathered(std::size_t count);
    static void CutAtMaterial(GLenum face, GLenum pname, const GLfloat* params);
    // The batch's vertices from here on keep their materials; false where GL's state or the
    // change is one colour material cannot give.
    static bool StartShading(GLenum pname);
    // Keeps a change to the materials the following vertices take; one colour material cannot
    // give reaches the batch's primitives from GL's state, as drawn.
    static void TrackMaterial(GLenum face, GLenum pname, const GLfloat* params);
    // Draws the shaded batch at End, from client memory as every batch.
    static void DrawShaded();
    // GL keeps a material given between glBegin and glEnd with its vertex storage and writes it
    // to the current material again at a later flush, even after a glPopAttrib put the earlier
    // one back: reading a current value at End writes it at once and lets it go, in every mode.
    static void SettleMaterial();
    // Vertices a primitive of the batch's mode takes; 0 for the connected ones.
    static std::size_t PrimitiveSize();
    static void Add(GLfloat x, GLfloat y, GLfloat z)
    {
        if (s_nCount * 3 == s_aVertices.size())
            Grow();
        GLfloat* v = s_aVertices.data() + s_nCount * 3;
        v[0] = x;
        v[1] = y;
        v[2] = z;
        if (s_bAttributes)
            AddAttributes();
        ++s_nCount;
        s_bVertexGiven = true;
    }
    // Room for twice the vertices gathered, in every array the batch fills.
    static void Grow();
    static void AddAttributes();

    // Between Begin and End, in any mode; a material was set there.
    static bool s_bOpen;
    static bool s_bMaterialInBlock;
    // Between a Begin and End that gather.
    static bool s_bBatch;
    // The batch has been given a vertex: a count of none after a cut at a primitive's end is
    // not the block's start.
    static bool s_bVertexGiven;
    // The batch keeps each vertex's colour, normal and texture coordinates (a feedback pass).
    static bool s_bAttributes;
    static GLenum s_eMode;
    // The vertices gathered; the arrays below are the room, filled to this count.
    static std::size_t s_nCount;
    static std::vector<GLfloat> s_aVertices;
    // Four, three and four values a vertex, filled only with s_bAttributes.
    static std::vector<GLfloat> s_aColors;
    static std::vector<GLfloat> s_aNormals;
    static std::vector<GLfloat> s_aTexCoords;
};
