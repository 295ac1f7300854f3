/*
 * Checks the path grid against two references on random maps built from a fixed-seed generator, so
 * every run sees the same maps. One test replays a plainly written best-first search and demands
 * the grid's path, tie-breaks included, and its count of expansions match it exactly. The other
 * checks that the grid finds a path exactly when breadth-first search says the target is
 * reachable, that each step goes to a free neighbouring cell, and that the pixel-level search
 * agrees. Maps are rows of characters, '0' free and anything else blocked, turned into grid bytes
 * by the fixture's path-data builder.
 */
#include "world/scene/PathGrid.h"

#include "tests/support/world/scene/MapFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>
#include <string>
#include <vector>

namespace {

using quor::PathGrid;
using Cell = PathGrid::Cell;

// The system's own generator, so that the random grids are the same everywhere.
struct Lcg {
    std::uint32_t state = 1;
    std::int32_t Next() {
        // Each call advances the state and keeps bits 16 to 30, so results run from 0 to 32767 and
        // Below(n) needs n > 0.
        state = state * 214013u + 2531011u;
        return static_cast<std::int32_t>((state >> 16) & 0x7FFF);
    }
    std::int32_t Below(std::int32_t n) { return Next() % n; }
};

struct RandomMap {
    std::int32_t width, height;
    std::vector<std::string> rows;
    bool Free(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height && rows[y][x] == '0';
    }
};

RandomMap MakeMap(Lcg& rng) {
    RandomMap m;
    m.width = 1 + rng.Below(24);
    m.height = 1 + rng.Below(24);
    const std::int32_t percentBlocked = rng.Below(55);
    for (std::int32_t y = 0; y < m.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < m.width; ++x) {
            const bool blocked = rng.Below(100) < percentBlocked;
            // A blocked cell takes one of three non-'0' characters; Free treats all of them alike.
            row += blocked ? "124"[rng.Below(3)] : '0';
        }
        m.rows.push_back(row);
    }
    return m;
}

// Plain breadth-first search over the same eight moves: is t reachable from s?
bool Reachable(const RandomMap& m, Cell s, Cell t) {
    // The start must lie inside the map. The inner loop also visits the cell itself, which is
    // skipped because it is already seen; Free checks bounds before any index into seen.
    std::vector<char> seen(static_cast<std::size_t>(m.width * m.height), 0);
    std::deque<Cell> queue{s};
    seen[static_cast<std::size_t>(s.y * m.width + s.x)] = 1;
    while (!queue.empty()) {
        const Cell c = queue.front();
        queue.pop_front();
        if (c == t) return true;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const Cell n{c.x + dx, c.y + dy};
                if (!m.Free(n.x, n.y)) continue;
                char& s2 = seen[static_cast<std::size_t>(n.y * m.width + n.x)];
                if (s2) continue;
                s2 = 1;
                queue.push_back(n);
            }
        }
    }
    return false;
}

bool Neighbours(Cell a, Cell b) {
    const int dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
    // A cell is not its own neighbour: dx + dy > 0 rules out a zero step.
    return dx <= 1 && dy <= 1 && dx + dy > 0;
}

Cell RandomCell(Lcg& rng, const RandomMap& m) { return {rng.Below(m.width), rng.Below(m.height)}; }

// The search written out plainly: every node reset before each search, a binary heap of
// node copies (sift up while strictly less than the parent; pop moves the last copy to the
// root and sifts it down below the smaller child, the left one on a tie, while that child is
// strictly less), and every popped copy expanded with its own cost and depth, stale or not.
// Answers the path and the number of copies popped whose node was not closed yet.
struct PlainNode {
    std::int32_t x = 0, y = 0, g = 0, h = 0, f = -100000, depth = 0, parent = -1;
};

std::pair<std::vector<Cell>, std::uint64_t> PlainSearch(const RandomMap& m, Cell s, Cell t) {
    // A blocked start answers an empty path and zero expansions.
    if (!m.Free(s.x, s.y)) return {};
    std::vector<PlainNode> nodes(static_cast<std::size_t>(m.width * m.height));
    std::vector<char> closed(nodes.size(), 0);
    for (std::int32_t y = 0; y < m.height; ++y) {
        for (std::int32_t x = 0; x < m.width; ++x) {
            nodes[static_cast<std::size_t>(y * m.width + x)].x = x;
            nodes[static_cast<std::size_t>(y * m.width + x)].y = y;
        }
    }
    std::vector<PlainNode> heap;
    auto push = [&heap](const PlainNode& n) {
        heap.push_back(n);
        // Sifting stops on equal f, so a new copy stays below earlier copies of the same cost.
        for (std::size_t i = heap.size() - 1; i > 0 && heap[i].f < heap[(i - 1) / 2].f; i = (i - 1) / 2) {
            std::swap(heap[i], heap[(i - 1) / 2]);
        }
    };
    auto pop = [&heap]() {
        const PlainNode top = heap.front();
        heap.front() = heap.back();
        heap.pop_back();
        for (std::size_t i = 0;;) {
            const std::size_t l = 2 * i + 1, r = l + 1;
            if (l >= heap.size()) break;
            // The right child is taken only when strictly smaller, so the left one wins a tie.
            const std::size_t c = r < heap.size() && heap[r].f < heap[l].f ? r : l;
            if (!(heap[c].f < heap[i].f)) break;
            std::swap(heap[i], heap[c]);
            i = c;
        }
        return top;
    };
    // Manhattan distance in the same units as a straight step (100); a diagonal step costs 140.
    auto estimate = [t](std::int32_t x, std::int32_t y) { return (std::abs(x - t.x) + std::abs(y - t.y)) * 100; };
    const auto index = [&m](std::int32_t x, std::int32_t y) { return static_cast<std::size_t>(y * m.width + x); };
    PlainNode& first = nodes[index(s.x, s.y)];
    first.h = first.f = estimate(s.x, s.y);
    push(first);
    constexpr std::int32_t kDx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
    constexpr std::int32_t kDy[8] = {0, 1, 0, -1, 1, 1, -1, -1};
    std::uint64_t expanded = 0;
    bool found = false;
    while (!found && !heap.empty()) {
        const PlainNode c = pop();
        // A stale copy of a closed node is still expanded but not counted, matching what the
        // grid's expansion counter must report.
        expanded += !closed[index(c.x, c.y)];
        for (int k = 0; k < 8 && !found; ++k) {
            const std::int32_t x = c.x + kDx[k], y = c.y + kDy[k];
            if (!m.Free(x, y) || closed[index(x, y)]) continue;
            PlainNode& n = nodes[index(x, y)];
            // The target ends the search as soon as it is generated as a neighbour, before any
            // cost is computed for it or it is pushed.
            if (x == t.x && y == t.y) {
                n.parent = static_cast<std::int32_t>(index(c.x, c.y));
                found = true;
                break;
            }
            const std::int32_t g = c.g + (k < 4 ? 100 : 140), depth = c.depth + 1, h = estimate(x, y);
            // Depth is subtracted so deeper nodes win ties: a straight first step from the start
            // onto a cell 5 from the target gives g = 100, depth = 1, h = 500, so f = 500 - 1 +
            // 100 = 599.
            const std::int32_t f = h - depth + g;
            // An equal f keeps the earlier parent; only a strictly smaller f replaces the node and
            // pushes a new copy.
            if (n.f != -100000 && n.f <= f) continue;
            n.h = h;
            n.depth = depth;
            n.parent = static_cast<std::int32_t>(index(c.x, c.y));
            n.g = g;
            n.f = f;
            push(n);
        }
        // Closing after the neighbour loop means a node's own expansion still sees every neighbour
        // not yet closed.
        closed[index(c.x, c.y)] = 1;
    }
    if (!found) return {{}, expanded};
    std::vector<Cell> path;
    // The walk stops at the start, whose parent stays -1 because it is closed before any neighbour
    // could name it as a child.
    for (std::int32_t i = static_cast<std::int32_t>(index(t.x, t.y)); i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
        path.push_back({nodes[static_cast<std::size_t>(i)].x, nodes[static_cast<std::size_t>(i)].y});
    }
    std::reverse(path.begin(), path.end());
    return {path, expanded};
}

// Maps large enough for deep open lists, from open ground (ties everywhere) to dense blocks;
// the grid must find the plain search's path, tie-breaks included, with the same expansions.
TEST(PathGridOracle, SearchFollowsThePlainSearchExactly) {
    Lcg rng;
    rng.state = 7;
    int reached = 0;
    for (int round = 0; round < 120; ++round) {
        RandomMap m;
        m.width = 1 + rng.Below(64);
        m.height = 1 + rng.Below(64);
        // Every fourth round is open ground, where ties are everywhere and tie-breaking is tested
        // hardest.
        const std::int32_t percentBlocked = round % 4 == 0 ? 0 : rng.Below(45);
        for (std::int32_t y = 0; y < m.height; ++y) {
            std::string row;
            for (std::int32_t x = 0; x < m.width; ++x) row += rng.Below(100) < percentBlocked ? '1' : '0';
            m.rows.push_back(row);
        }
        const auto bytes = quor::fixtures::PathData(m.rows);
        PathGrid grid;
        ASSERT_TRUE(grid.LoadFromMemory(bytes.data(), bytes.size()));
        std::vector<Cell> path;
        for (int q = 0; q < 6; ++q) {
            const Cell s = RandomCell(rng, m), t = RandomCell(rng, m);
            // A blocked start is allowed here: the plain search answers nothing, and the grid must
            // too.
            if (s == t || !m.Free(t.x, t.y)) continue;
            SCOPED_TRACE(::testing::Message() << "round " << round << " (" << s.x << "," << s.y << ") -> ("
                                              << t.x << "," << t.y << ")");
            const auto [expected, expanded] = PlainSearch(m, s, t);
            // The expansion count accumulates over searches, so only the difference made by this
            // search is compared.
            const std::uint64_t before = grid.ExpansionCount();
            grid.Search(s, t, path);
            ASSERT_EQ(path, expected);
            EXPECT_EQ(grid.ExpansionCount() - before, expanded);
            reached += !path.empty();
        }
    }
    // Over up to 720 queries at least 300 must find a path, so the comparison is not vacuous.
    EXPECT_GT(reached, 300);
}

TEST(PathGridOracle, SearchIsValidAndCompleteOnRandomGrids) {
    Lcg rng;
    int reached = 0, unreached = 0;
    for (int round = 0; round < 300; ++round) {
        const RandomMap m = MakeMap(rng);
        const auto bytes = quor::fixtures::PathData(m.rows);
        PathGrid grid;
        ASSERT_TRUE(grid.LoadFromMemory(bytes.data(), bytes.size()));
        std::vector<Cell> path;
        for (int q = 0; q < 8; ++q) {
            const Cell s = RandomCell(rng, m), t = RandomCell(rng, m);
            if (!m.Free(s.x, s.y) || !m.Free(t.x, t.y) || s == t) continue;
            SCOPED_TRACE(::testing::Message() << "round " << round << " (" << s.x << "," << s.y << ") -> ("
                                              << t.x << "," << t.y << ")");
            grid.Search(s, t, path);
            const bool expected = Reachable(m, s, t);
            ASSERT_EQ(!path.empty(), expected);
            std::vector<std::int32_t> out;
            // Inputs are pixels, 16 to a cell; the offsets 3, 12, 15 and 0 all stay within their
            // cells.
            grid.FindPathFree(s.x * 16 + 3, s.y * 16 + 12, t.x * 16 + 15, t.y * 16, out);
            if (path.empty()) {
                ++unreached;
                // An unreachable target answers this fixed four-value list rather than an empty
                // one.
                EXPECT_EQ(out, (std::vector<std::int32_t>{1, 1, -8, -8}));
                continue;
            }
            ++reached;
            EXPECT_EQ(path.front(), s);
            EXPECT_EQ(path.back(), t);
            for (std::size_t i = 1; i < path.size(); ++i) {
                ASSERT_TRUE(Neighbours(path[i - 1], path[i])) << i;
                ASSERT_TRUE(m.Free(path[i].x, path[i].y)) << i;
            }

            // The pixel-level search agrees: a straight free line or a valid path.
            ASSERT_GE(out.size(), 4u);
            ASSERT_EQ(out[0], out[1]);
            // The first two values are the point count, followed by one x, y pair per point; (v -
            // 8) / 16 maps each point back to its cell.
            ASSERT_EQ(out.size(), static_cast<std::size_t>(2 + 2 * out[0]));
            std::vector<Cell> cells;
            for (std::int32_t i = 0; i < out[0]; ++i) cells.push_back({(out[2 + 2 * i] - 8) / 16, (out[3 + 2 * i] - 8) / 16});
            EXPECT_EQ(cells.front(), s);
            EXPECT_EQ(cells.back(), t);
            // Two points that are not neighbours stand for a straight line, so every cell it walks
            // must be free.
            if (cells.size() == 2 && !Neighbours(s, t)) {
                for (const auto& c : grid.WalkLine(s, t)) EXPECT_TRUE(m.Free(c.x, c.y));
            } else {
                for (std::size_t i = 1; i < cells.size(); ++i) ASSERT_TRUE(Neighbours(cells[i - 1], cells[i]));
            }
        }
    }
    // The random maps must exercise both answers.
    EXPECT_GT(reached, 100);
    EXPECT_GT(unreached, 20);
}

}  // namespace
