/*
 * Covers the screen with parts of the old picture and shrinks them away: sixteen strips narrowing
 * left (mode 1) or right (3), two halves parting from the centre (2), or thirty columns
 * alternately rising and falling (4). SetUp stores the screen size and each part's starting edge;
 * Step, called once a frame, moves the edges and hands each part's screen and texture rectangles
 * to the draw callback. Step returns -1 while running, 2 on the ending frame, 0 once idle.
 */
#include "world/scene/ScreenTransition.h"

#include <algorithm>

namespace quor::world {

// An unknown mode keeps the previous mode and positions; only the size changes.
void ScreenTransition::SetUp(int mode, float w, float h) {
    m_w = w;
    m_h0 = h;
    switch (mode) {
        case 0:
            m_mode = 0;
            break;
        case 1: {
            // Each entry starts at its strip's right edge: with w = 800, step is 50, strip 0 ends
            // at 800 and strip 15, the leftmost, at 50.
            const float step = w / 16.0f;
            for (int i = 0; i < 16; ++i) m_x[i] = w - float(i) * step;
            m_mode = 1;
            break;
        }
        case 2:
            m_x[0] = m_x[1] = w / 2.0f;
            m_mode = 2;
            break;
        case 3: {
            const float step = w / 16.0f;
            for (int i = 0; i < 16; ++i) m_x[i] = float(i) * step;
            m_mode = 3;
            break;
        }
        // m_h is the moving edge: the bottom of an even column (starting at h) and the top of an
        // odd one (starting at 0), so every column starts at full height.
        case 4: {
            const float step = w / 30.0f;
            for (int i = 0; i < 30; ++i) {
                m_x[i] = float(i) * step;
                m_h[i] = i % 2 == 0 ? h : 0.0f;
            }
            m_mode = 4;
            break;
        }
        default:
            break;
    }
}

int ScreenTransition::Step(float frameMs, float speed, const DrawPart& draw) {
    if (m_mode == 0) return 0;
    const float W = m_w, H = m_h0;
    // The fraction of the whole run this frame covers: a 16 ms frame with speed 400 gives 0.04, so
    // the run lasts about 25 frames.
    const float share = frameMs / speed;
    int state = -1;
    // A part that passed its edge within the frame is drawn empty at that edge: turned over,
    // it would show the old screen mirrored across its neighbour. The positions themselves run
    // on, as the ends of the modes count on them.
    auto part = [&](int index, float l, float t, float r, float b, float lo, float hi) {
        // lo and hi keep a part inside its own slot, and r and b are clamped after l and t, so a
        // rectangle is never inverted.
        l = std::clamp(l, lo, hi);
        r = std::clamp(r, l, hi);
        t = std::clamp(t, 0.0f, H);
        b = std::clamp(b, t, H);
        const float rect[4] = {l, t, r, b};
        const float tex[4] = {l / W, t / H, r / W, b / H};
        if (draw) draw(index, rect, tex);
    };
    auto end = [&] {
        m_mode = 0;
        state = 2;
    };
    switch (m_mode) {
        case 2: {
            part(0, 0, 0, m_x[0], H, 0.0f, W / 2.0f);
            if (m_x[0] > 0.0f)
                m_x[0] -= W / 2.0f * share;
            else
                end();
            part(1, m_x[1], 0, W, H, W / 2.0f, W);
            // Whichever half arrives first ends the transition, and the state word says so.
            if (m_x[1] < W)
                m_x[1] += W / 2.0f * share;
            else
                end();
            break;
        }
        case 1: {
            // The frame that ends the mode still draws every strip.
            for (int i = 0; i < 16; ++i) {
                const float left = W - float(i + 1) * (W / 16.0f);
                part(i, left, 0, m_x[i], H, left, left + W / 16.0f);
                // m_x[15] is read before strip 15's own step, so every strip takes the same branch
                // within a frame.
                if (m_x[15] > 0.0f)
                    m_x[i] -= W / 16.0f * share;
                else
                    end();
            }
            break;
        }
        case 3: {
            for (int i = 0; i < 16; ++i) {
                const float right = float(i + 1) * (W / 16.0f);
                part(i, m_x[i], 0, right, H, right - W / 16.0f, right);
                if (m_x[15] >= W)
                    end();
                else
                    m_x[i] += W / 16.0f * share;
            }
            break;
        }
        case 4: {
            for (int i = 0; i < 30; ++i) {
                const float right = float(i + 1) * (W / 30.0f);
                if (i % 2 == 0) {
                    part(i, m_x[i], 0, right, m_h[i], m_x[i], right);
                    // The run ends only when the last columns' edges are 10 past the screen; until
                    // then the clamps draw emptied columns at zero height.
                    if (m_h[28] > -10.0f)
                        m_h[i] -= H * share;
                    else
                        end();
                } else {
                    part(i, m_x[i], m_h[i], right, H, m_x[i], right);
                    if (m_h[29] < H + 10.0f)
                        m_h[i] += H * share;
                    else
                        end();
                }
            }
            break;
        }
        default:
            break;
    }
    return state;
}

}  // namespace quor::world
