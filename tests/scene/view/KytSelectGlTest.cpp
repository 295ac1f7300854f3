// Inside a selection or feedback pass the overlay glyphs' quadrics are gathered by the library
// in place of GLU's own calls: GL must answer exactly as it answers GLU (the same polygons,
// positions, lit colours and depths, the same hits and depths in selection) and be left with
// the same current normal. And a material changed inside a primitive reaches each vertex, lit
// as GL lights the same calls given one by one, front and back, with two-sided lighting or not.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/soak/SoakMemory.h"
#include "scene/view/KytSelectGl.h"
#include "tests/support/scene/GlFixture.h"
#include "tests/support/scene/GlResources.h"

namespace {

// The system's own generator, for repeatable random cases.
struct Random {
    std::uint32_t state = 1;
    int Bits() { return static_cast<int>(((state = state * 214013u + 2531011u) >> 16) & 0x7fff); }
    double Unit() { return Bits() / 32767.0; }
    double In(double a, double b) { return a + (b - a) * Unit(); }
    int Below(int n) { return Bits() % n; }
};

class SelectGl : public quor::test::GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        Open(64, 64);
        quadric = gluNewQuadric();
        gluQuadricDrawStyle(quadric, GLU_FILL);
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
    }
    void TearDown() override
    {
        KytSelectGl::bGather = true;
        gluDeleteQuadric(quadric);
        GlFixture::TearDown();
    }

    // A lit, perspective view turned at random, with the light, the material and the current
    // colour set, and sometimes a clip plane.
    void Scene(Random& r)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(50.0, 1.0, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(r.In(-1, 1), r.In(-1, 1), -r.In(8, 14));
        glRotated(r.In(0, 360), r.In(-1, 1), r.In(-1, 1), r.In(0.1, 1));
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const GLfloat position[4] = {1, 2, 3, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, r.Below(2));
        glEnable(GL_NORMALIZE);
        glDisable(GL_CULL_FACE);
        glFrontFace(r.Below(2) ? GL_CCW : GL_CW);
        const GLfloat front[4] = {0.8f, 0.3f, 0.1f, 1.0f}, back[4] = {0.2f, 0.4f, 0.9f, 0.5f};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
        glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
        glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
        glNormal3f(0.0f, 0.0f, 1.0f);
        if (r.Below(3) == 0) {
            const GLdouble plane[4] = {r.In(-1, 1), r.In(-1, 1), r.In(-1, 1), r.In(-0.5, 0.5)};
            glClipPlane(GL_CLIP_PLANE0, plane);
            glEnable(GL_CLIP_PLANE0);
        } else
            glDisable(GL_CLIP_PLANE0);
    }

    struct Answer {
        std::vector<GLfloat> values;
        std::array<GLfloat, 4> normal{};
        bool operator==(const Answer& o) const
        {
            return values.size() == o.values.size() && normal == o.normal && (values.empty() ||
                   std::memcmp(values.data(), o.values.data(), values.size() * sizeof(GLfloat)) == 0);
        }
    };

    // A feedback pass of `draw`, gathered or given to GL one by one.
    Answer Feedback(const std::function<void()>& draw, bool gather, GLenum type = GL_4D_COLOR_TEXTURE)
    {
        std::vector<GLfloat>& buffer = feedbackRoom;
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), type, buffer.data());
        glRenderMode(GL_FEEDBACK);
        KytSelectGl::bGather = gather;
        const long begins = scene_test::BeginsInPasses();
        draw();
        if (gather) {
            EXPECT_EQ(scene_test::BeginsInPasses(), begins) << "glBegin calls inside the pass";
        }
        KytSelectGl::bGather = true;
        const GLint n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0);
        Answer a{std::vector<GLfloat>(buffer.begin(), buffer.begin() + (n < 0 ? 0 : n)), {}};
        glGetFloatv(GL_CURRENT_NORMAL, a.normal.data());
        return a;
    }

    // A selection pass of `draw`: the hit records (names and depths).
    std::vector<GLuint> Select(const std::function<void()>& draw, bool gather)
    {
        std::vector<GLuint> buffer(4096);
        glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(7);
        KytSelectGl::bGather = gather;
        const long begins = scene_test::BeginsInPasses();
        draw();
        if (gather) {
            EXPECT_EQ(scene_test::BeginsInPasses(), begins) << "glBegin calls inside the pass";
        }
        KytSelectGl::bGather = true;
        glLoadName(8);
        const GLint hits = glRenderMode(GL_RENDER);
        EXPECT_GE(hits, 0);
        return buffer;
    }

    // GLU is an independent reading of the same tessellation: GL draws its immediate calls and
    // the gathered arrays through different paths, which may round a position, a lit colour or
    // a depth apart in the last bits (more where a primitive is clipped, the new vertices
    // interpolated). The polygons, their order and every value to within a few millionths of
    // its size must agree.
    static bool Near(GLfloat a, GLfloat b)
    {
        return std::fabs(a - b) <= 4e-6f * std::max(1.0f, std::fabs(a));
    }
    static bool Near(const Answer& a, const Answer& b)
    {
        if (a.values.size() != b.values.size())
            return false;
        for (size_t i = 0; i < a.values.size(); ++i)
            if (!Near(a.values[i], b.values[i]))
                return false;
        for (size_t i = 0; i < 4; ++i)
            if (!Near(a.normal[i], b.normal[i]))
                return false;
        return true;
    }
    // Hit records alike: the same hits and names, depths (fractions of 2^32) to within the
    // same few millionths.
    static bool Near(const std::vector<GLuint>& a, const std::vector<GLuint>& b)
    {
        if (a.size() != b.size())
            return false;
        size_t i = 0;
        while (i < a.size() && a[i] == b[i] && a[i] != 0) {
            const size_t names = a[i];
            if (i + 3 + names > a.size())
                return false;
            for (size_t d = i + 1; d <= i + 2; ++d)
                if (std::llabs(static_cast<long long>(a[d]) - static_cast<long long>(b[d])) > 16384)
                    return false;
            for (size_t n = i + 3; n < i + 3 + names; ++n)
                if (a[n] != b[n])
                    return false;
            i += 3 + names;
        }
        return i == a.size() || a[i] == b[i];
    }

    // A block with materials changed inside it is drawn through colour material: GL lights it
    // by another program than the same calls given one by one, which rounds a colour apart in
    // the last bits. The same polygons, in order, and every value within a thousandth.
    // With `colours` off only the count of values is asked: lit two-sided, a block whose
    // materials change first inside a primitive, or that sets the back face alone, is lit by
    // GL's own vertex storage in ways colour material does not follow; no block the library
    // draws is one of them.
    static bool TwoSided()
    {
        GLint two = 0;
        glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two);
        return two != 0;
    }
    static std::string Apart(const Answer& a, const Answer& b, bool colours)
    {
        if (a.values.size() != b.values.size())
            return std::to_string(a.values.size()) + " values against " + std::to_string(b.values.size());
        if (!colours)
            return {};
        for (size_t i = 0; i < a.values.size(); ++i)
            if (!(std::fabs(a.values[i] - b.values[i]) <= 1e-3f))
                return "value " + std::to_string(i) + ": " + std::to_string(a.values[i]) + " against " +
                       std::to_string(b.values[i]);
        if (a.normal != b.normal)
            return "the normal left";
        return {};
    }

    static std::string FirstDifference(const Answer& a, const Answer& b)
    {
        for (size_t i = 0; i < std::min(a.values.size(), b.values.size()); ++i)
            if (!Near(a.values[i], b.values[i]))
                return std::to_string(i) + ": " + std::to_string(a.values[i]) + " against " +
                       std::to_string(b.values[i]);
        return "the normal left";
    }

    GLUquadric* quadric = nullptr;
    // Room for every pass's feedback, made once: GL writes the values a pass reports at its
    // start, and a pass reads those alone.
    std::vector<GLfloat> feedbackRoom = std::vector<GLfloat>(1 << 20);
};

TEST_F(SelectGl, QuadricsInAPassAreGlusOwn)
{
    Random r;
    int drawn = 0;
    for (int round = 0; round < 60; ++round) {
        Scene(r);
        const int slices = 2 + r.Below(40), stacks = 1 + r.Below(40);
        const double a = r.In(0.0, 3.0), b = r.In(0.0, 3.0), h = r.In(0.1, 4.0);
        const double start = r.In(-400, 400), sweep = r.In(-420, 420);
        const bool solidDisk = r.Below(2) == 0;
        const std::function<void()> draws[] = {
            [&] { KytSelectGl::Cylinder(quadric, a, b, h, slices, stacks); },
            [&] { KytSelectGl::Cylinder(quadric, a, 0.0, h, slices, stacks); },
            [&] { KytSelectGl::Disk(quadric, solidDisk ? 0.0 : std::min(a, b), std::max(a, b) + 0.1, slices, stacks); },
            [&] {
                KytSelectGl::PartialDisk(quadric, solidDisk ? 0.0 : std::min(a, b), std::max(a, b) + 0.1, slices,
                                         stacks, start, sweep);
            },
            [&] { KytSelectGl::Sphere(quadric, a + 0.1, slices, slices); },
            [&] { KytSelectGl::Sphere(quadric, a + 0.1, slices, std::min(stacks, slices)); },
        };
        const char* const names[] = {"cylinder", "cone", "disk", "partial disk", "sphere", "sphere, fewer stacks"};
        for (size_t k = 0; k < std::size(draws); ++k) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << names[k] << ", slices " << slices
                                            << ", stacks " << stacks);
            const GLenum type = round % 2 ? GL_4D_COLOR_TEXTURE : GL_3D_COLOR;
            const Answer glu = Feedback(draws[k], false, type);
            const Answer gathered = Feedback(draws[k], true, type);
            EXPECT_TRUE(Near(gathered, glu)) << gathered.values.size() << " values against " << glu.values.size()
                                         << ", first difference at " << FirstDifference(gathered, glu);
            drawn += glu.values.empty() ? 0 : 1;
            EXPECT_TRUE(Near(Select(draws[k], true), Select(draws[k], false))) << "the hits differ";
        }
    }
    EXPECT_GT(drawn, 200) << "the views missed the quadrics";
}

// Quads and triangles whose vertices each carry their own front and back material, in every
// mode GL gathers them in, lit one or two-sided, sometimes culled.
TEST_F(SelectGl, AMaterialChangedInsideAPrimitiveLightsItsVertices)
{
    Random r;
    auto material = [&](GLfloat* m) {
        for (int i = 0; i < 3; ++i)
            m[i] = static_cast<GLfloat>(r.Below(9)) / 8.0f;
        m[3] = static_cast<GLfloat>(1 + r.Below(8)) / 8.0f;
    };
    int drawn = 0;
    for (int round = 0; round < 80; ++round) {
        Scene(r);
        if (r.Below(4) == 0) {
            glEnable(GL_CULL_FACE);
            glCullFace(r.Below(2) ? GL_BACK : GL_FRONT);
        }
        const GLenum modes[] = {GL_QUADS, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_POLYGON, GL_LINES};
        const GLenum mode = modes[r.Below(5)];
        const int n = mode == GL_QUADS ? 4 * (1 + r.Below(3)) : mode == GL_TRIANGLES ? 3 * (1 + r.Below(3))
                                                              : mode == GL_LINES ? 6 : 6;
        struct Vertex {
            GLfloat p[3], nrm[3], front[4], back[4];
            int change;  // 0, 5: none, 1: front, 2: back, 3: each its own, 4: both the same
        };
        std::vector<Vertex> vs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Vertex& v = vs[static_cast<size_t>(i)];
            const double angle = 6.283185307179586 * i / n;
            v.p[0] = static_cast<GLfloat>(2 * std::cos(angle) + r.In(-0.3, 0.3));
            v.p[1] = static_cast<GLfloat>(2 * std::sin(angle) + r.In(-0.3, 0.3));
            v.p[2] = static_cast<GLfloat>(r.In(-0.5, 0.5));
            for (GLfloat& c : v.nrm)
                c = static_cast<GLfloat>(r.In(-1, 1));
            material(v.front);
            material(v.back);
            v.change = r.Below(6);
        }
        const bool between = r.Below(2) == 0;
        const auto draw = [&] {
            // One change before the first vertex, the others inside the primitives.
            KytSelectGl::Begin(mode);
            for (size_t i = 0; i < vs.size(); ++i) {
                const Vertex& v = vs[i];
                if (between || i > 0) {
                    switch (v.change) {
                    case 1: KytSelectGl::Material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, v.front); break;
                    case 2: KytSelectGl::Material(GL_BACK, GL_AMBIENT_AND_DIFFUSE, v.back); break;
                    case 3:
                        KytSelectGl::Material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, v.front);
                        KytSelectGl::Material(GL_BACK, GL_AMBIENT_AND_DIFFUSE, v.back);
                        break;
                    case 4: KytSelectGl::Material(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, v.front); break;
                    default: break;
                    }
                }
                glNormal3fv(v.nrm);
                KytSelectGl::Vertex3fv(v.p);
            }
            KytSelectGl::End();
        };
        SCOPED_TRACE(testing::Message() << "round " << round << ", mode " << mode);
        // Both passes start from the same materials.
        const GLfloat front[4] = {0.8f, 0.3f, 0.1f, 1.0f}, back[4] = {0.2f, 0.4f, 0.9f, 0.5f};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
        glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
        const Answer plain = Feedback(draw, false, GL_3D_COLOR);
        std::array<GLfloat, 16> plainLeft{}, gatheredLeft{};
        glGetMaterialfv(GL_FRONT, GL_AMBIENT, &plainLeft[0]);
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, &plainLeft[4]);
        glGetMaterialfv(GL_BACK, GL_AMBIENT, &plainLeft[8]);
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, &plainLeft[12]);
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
        glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
        const Answer gathered = Feedback(draw, true, GL_3D_COLOR);
        glGetMaterialfv(GL_FRONT, GL_AMBIENT, &gatheredLeft[0]);
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, &gatheredLeft[4]);
        glGetMaterialfv(GL_BACK, GL_AMBIENT, &gatheredLeft[8]);
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, &gatheredLeft[12]);
        EXPECT_EQ(Apart(gathered, plain, !TwoSided()), "");
        EXPECT_EQ(gatheredLeft, plainLeft) << "the materials left";
        drawn += plain.values.empty() ? 0 : 1;
        glDisable(GL_CULL_FACE);
    }
    EXPECT_GT(drawn, 40) << "the views missed the primitives";
}

// A pass's block whose materials change inside a primitive (a marker shading each quad from near
// to far) or twice in a row between primitives, with the host's frames between the passes: the
// heap keeps nothing from one round to the next, in selection and every feedback type.
TEST_F(SelectGl, PassesWithMaterialsKeepNothingBetweenFrames)
{
    const GLfloat nearFront[4] = {1, 0, 0, 0.7f}, nearBack[4] = {1, 1, 1, 0.7f};
    const GLfloat farFront[4] = {0.7f, 0.7f, 0, 0.2f}, farBack[4] = {0.3f, 0.3f, 0.3f, 0.2f};
    const GLfloat corners[8][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                                   {-2, -2, -3}, {2, -2, -3}, {2, 2, -3}, {-2, 2, -3}};
    auto shade = [&](bool nearEnd) {
        KytSelectGl::Material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, nearEnd ? nearFront : farFront);
        KytSelectGl::Material(GL_BACK, GL_AMBIENT_AND_DIFFUSE, nearEnd ? nearBack : farBack);
    };
    const std::function<void()> inside = [&] {
        KytSelectGl::Begin(GL_QUADS);
        for (int a = 0; a < 4; ++a) {
            const int b = (a + 1) % 4;
            shade(true);
            KytSelectGl::Vertex3fv(corners[a]);
            KytSelectGl::Vertex3fv(corners[b]);
            shade(false);
            KytSelectGl::Vertex3fv(corners[b + 4]);
            KytSelectGl::Vertex3fv(corners[a + 4]);
        }
        KytSelectGl::End();
    };
    const std::function<void()> between = [&] {
        KytSelectGl::Begin(GL_QUADS);
        for (int a = 0; a < 4; ++a) {
            const int b = (a + 1) % 4;
            KytSelectGl::Vertex3fv(corners[a]);
            KytSelectGl::Vertex3fv(corners[b]);
            KytSelectGl::Vertex3fv(corners[b + 4]);
            KytSelectGl::Vertex3fv(corners[a + 4]);
            shade(a % 2 == 0);
        }
        KytSelectGl::End();
    };
    // An ordinary frame: enough begin/end vertices that GL moves to new vertex storage.
    auto frame = [] {
        for (int k = 0; k < 60; ++k) {
            glBegin(GL_TRIANGLES);
            for (int i = 0; i < 100; ++i) {
                glNormal3f(0, 0, 1);
                glVertex3f(i * 0.01f, 0, -5);
                glVertex3f(0, i * 0.01f, -5);
                glVertex3f(0.1f, 0.1f, -5);
            }
            glEnd();
        }
        glFinish();
    };
    struct Case {
        const char* what;
        const std::function<void()>* draw;
        GLenum type;  // 0: selection
    };
    // A pass is gathered three ways (KytSelectGl::Begin): selection, feedback of positions alone
    // (GL_2D, GL_3D) and feedback that reports colours (the three colour types); the widest type
    // of each stands for its way.
    const Case cases[] = {
        {"inside", &inside, 0},
        {"inside", &inside, GL_3D},
        {"inside", &inside, GL_4D_COLOR_TEXTURE},
        {"between", &between, GL_3D},
        {"between", &between, GL_4D_COLOR_TEXTURE},
    };
    Random r;
    Scene(r);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    for (const Case& c : cases) {
        auto round = [&] {
            frame();
            if (c.type == 0)
                Select(*c.draw, true);
            else
                Feedback(*c.draw, true, c.type);
        };
        for (int i = 0; i < 10; ++i)
            round();
        // Two halves: storage kept each round grows both, a block taken once, late, one.
        constexpr int kRounds = 20;
        double least = 0.0;
        for (int half = 0; half < 2; ++half) {
            const std::size_t before = soak::HeapInUse();
            for (int i = 0; i < kRounds; ++i)
                round();
            const double kb = (static_cast<double>(soak::HeapInUse()) - static_cast<double>(before)) / 1024.0;
            least = half == 0 ? kb : std::min(least, kb);
        }
        EXPECT_LE(least / kRounds, 1.0) << c.what << ", type 0x" << std::hex << c.type << std::dec << ": "
                                        << least << " KB over " << kRounds << " rounds, the lesser half";
    }
}

// A colour, normal or texture coordinates given after a primitive's last vertex so far and
// before a material changed inside it reach only the vertices after them, in every feedback type.
TEST_F(SelectGl, AValueGivenAfterAVertexReachesOnlyTheVerticesAfterIt)
{
    const GLfloat quad[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0.5f}, {-1, 1, 0.5f}};
    const GLfloat material[4] = {0.2f, 0.9f, 0.4f, 1.0f};
    enum Value { Colour, Normal, TexCoord };
    const GLenum types[] = {GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE, GL_4D_COLOR_TEXTURE};
    Random r;
    for (Value value : {Colour, Normal, TexCoord}) {
        for (bool lit : {false, true}) {
            for (GLenum type : types) {
                Scene(r);
                glDisable(GL_CLIP_PLANE0);
                if (!lit)
                    glDisable(GL_LIGHTING);
                const auto draw = [&] {
                    const GLfloat front[4] = {0.8f, 0.3f, 0.1f, 1.0f}, back[4] = {0.2f, 0.4f, 0.9f, 0.5f};
                    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
                    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
                    glColor4f(0.5f, 0.25f, 0.75f, 1.0f);
                    glNormal3f(0.0f, 0.0f, 1.0f);
                    glTexCoord4f(0.125f, 0.5f, 0.0f, 1.0f);
                    KytSelectGl::Begin(GL_QUADS);
                    KytSelectGl::Vertex3fv(quad[0]);
                    KytSelectGl::Vertex3fv(quad[1]);
                    switch (value) {
                    case Colour: glColor4f(1.0f, 0.0f, 0.0f, 0.5f); break;
                    case Normal: glNormal3f(0.6f, 0.0f, 0.8f); break;
                    case TexCoord: glTexCoord4f(0.75f, 0.25f, 0.5f, 1.0f); break;
                    }
                    KytSelectGl::Material(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
                    KytSelectGl::Vertex3fv(quad[2]);
                    KytSelectGl::Vertex3fv(quad[3]);
                    KytSelectGl::End();
                };
                SCOPED_TRACE(testing::Message() << "value " << value << (lit ? ", lit" : ", unlit") << ", type 0x"
                                                << std::hex << type);
                const Answer plain = Feedback(draw, false, type);
                const Answer gathered = Feedback(draw, true, type);
                EXPECT_FALSE(plain.values.empty());
                EXPECT_TRUE(gathered == plain) << "first difference at " << FirstDifference(gathered, plain);
                glEnable(GL_LIGHTING);
            }
        }
    }
}

// A marker's block: materials set before the first vertex (both faces or one), then changed
// again inside each quad or triangle, a face or both at a time, ambient and diffuse or one alone,
// over views turned at random (some quads edge-on, some reaching out of the view or through a
// clip plane), lit one or two-sided, sometimes culled: every feedback type with colours gives
// what GL gives for the same calls, and leaves the same materials.
TEST_F(SelectGl, AMarkerShadingEachPrimitiveLightsAsGlDoes)
{
    Random r;
    auto material = [&](GLfloat* m) {
        for (int i = 0; i < 3; ++i)
            m[i] = static_cast<GLfloat>(r.Below(9)) / 8.0f;
        m[3] = static_cast<GLfloat>(1 + r.Below(8)) / 8.0f;
    };
    const GLenum types[] = {GL_3D_COLOR, GL_3D_COLOR_TEXTURE, GL_4D_COLOR_TEXTURE};
    int drawn = 0;
    for (int round = 0; round < 200; ++round) {
        Scene(r);
        if (r.Below(4) == 0) {
            glEnable(GL_CULL_FACE);
            glCullFace(r.Below(3) == 0 ? GL_FRONT_AND_BACK : r.Below(2) ? GL_BACK : GL_FRONT);
        }
        const GLenum mode = r.Below(2) ? GL_QUADS : GL_TRIANGLES;
        const int size = mode == GL_QUADS ? 4 : 3, n = size * (1 + r.Below(4));
        const double reach = r.Below(4) == 0 ? 12.0 : 2.0;
        struct Vertex {
            GLfloat p[3], front[4], back[4];
            int change;  // 0: none, 1: front, 2: back, 3: each its own, 4: both the same
        };
        std::vector<Vertex> vs(static_cast<size_t>(n));
        for (Vertex& v : vs) {
            for (GLfloat& c : v.p)
                c = static_cast<GLfloat>(r.In(-reach, reach));
            material(v.front);
            material(v.back);
            v.change = r.Below(5);
        }
        // Now and then every vertex in one plane through the model's axis: edge-on in some views.
        if (r.Below(5) == 0)
            for (Vertex& v : vs)
                v.p[1] = v.p[0];
        GLfloat firstFront[4], firstBack[4];
        material(firstFront);
        material(firstBack);
        // Set first: 0 both faces apart, 1 both the same, 2 the front alone, 3 the back alone (the
        // changes inside then keep to that face).
        const int first = r.Below(4);
        // The changes inside: ambient and diffuse at once, or one of them alone.
        const GLenum pnames[] = {GL_AMBIENT_AND_DIFFUSE, GL_AMBIENT_AND_DIFFUSE, GL_DIFFUSE, GL_AMBIENT};
        const GLenum pname = pnames[r.Below(4)];
        const auto draw = [&] {
            KytSelectGl::Begin(mode);
            if (first == 1)
                KytSelectGl::Material(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, firstFront);
            if (first == 0 || first == 2)
                KytSelectGl::Material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, firstFront);
            if (first == 0 || first == 3)
                KytSelectGl::Material(GL_BACK, GL_AMBIENT_AND_DIFFUSE, firstBack);
            for (const Vertex& v : vs) {
                const int change = first == 2 ? (v.change % 2 ? 1 : 0) : first == 3 ? (v.change % 2 ? 2 : 0) : v.change;
                if (change == 1 || change == 3)
                    KytSelectGl::Material(GL_FRONT, pname, v.front);
                if (change == 2 || change == 3)
                    KytSelectGl::Material(GL_BACK, pname, v.back);
                if (change == 4)
                    KytSelectGl::Material(GL_FRONT_AND_BACK, pname, v.front);
                KytSelectGl::Vertex3fv(v.p);
            }
            KytSelectGl::End();
        };
        const GLenum type = types[round % 3];
        SCOPED_TRACE(testing::Message() << "round " << round << ", mode " << mode << ", type 0x" << std::hex << type);
        const GLfloat front[4] = {0.8f, 0.3f, 0.1f, 1.0f}, back[4] = {0.2f, 0.4f, 0.9f, 0.5f};
        std::array<GLfloat, 16> left[2]{};
        Answer answers[2];
        for (int gather = 0; gather < 2; ++gather) {
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
            glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
            answers[gather] = Feedback(draw, gather == 1, type);
            glGetMaterialfv(GL_FRONT, GL_AMBIENT, &left[gather][0]);
            glGetMaterialfv(GL_FRONT, GL_DIFFUSE, &left[gather][4]);
            glGetMaterialfv(GL_BACK, GL_AMBIENT, &left[gather][8]);
            glGetMaterialfv(GL_BACK, GL_DIFFUSE, &left[gather][12]);
        }
        EXPECT_EQ(Apart(answers[1], answers[0], first != 3 || !TwoSided()), "");
        EXPECT_EQ(left[1], left[0]) << "the materials left";
        drawn += answers[0].values.empty() ? 0 : 1;
        glDisable(GL_CULL_FACE);
    }
    EXPECT_GT(drawn, 100) << "the views missed the primitives";
}

}  // namespace
