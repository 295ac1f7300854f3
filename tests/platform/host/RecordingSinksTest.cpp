/*
 * Checks that every recording sink keeps only its latest records up to a limit while still
 * counting every record that came. The first test drives six sinks through one loop. Each sink is
 * wrapped in a Sink of lambdas for record, kept, count, limit and clear. The last two sinks share
 * the MessageSink singleton, so each pass clears first and restores the default limit last. The
 * second test makes a primitive through the renderer. It checks that the renderer's limit bounds
 * the primitive's recorded calls and draws, and that with recording off the vertex data and draw
 * count still advance.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/RecordingClient.h"
#include "platform/host/RecordingDevice.h"
#include "platform/host/RecordingLog.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingRenderer.h"
#include "platform/win32/Messages.h"

namespace {

using quor::win32::RecentRecords;

// One recording sink seen through the same four operations.
struct Sink {
    // Passed to SCOPED_TRACE so a failing expectation names the sink it came from.
    const char* name;
    std::function<void(int)> record;          // records one item tagged with the number
    std::function<std::size_t()> kept;        // how many are kept
    std::function<std::uint64_t()> count;     // how many came
    std::function<void(std::size_t)> limit;
    std::function<void()> clear;
};

TEST(RecordingSinks, KeepTheLatestAndCountAll) {
    quor::host::RecordingLog log;
    quor::host::RecordingClient client;
    quor::host::RecordingRenderer renderer;
    quor::host::RecordingDevice device;
    quor::win32::MessageSink& messages = quor::win32::MessageSink::Instance();
    // "debug output" and "posted messages" both set limits on and clear the same MessageSink, so
    // each pass clears it before counting.
    const Sink sinks[] = {
        {"log", [&](int i) { log.Write(20, std::to_string(i).c_str()); }, [&] { return log.Entries().size(); },
         [&] { return log.EntryCount(); }, [&](std::size_t n) { log.SetRecordLimit(n); }, [&] { log.Clear(); }},
        {"client", [&](int i) { client.ShowErrorText(std::to_string(i).c_str()); },
         [&] { return client.Texts().size(); }, [&] { return client.TextCount(); },
         [&](std::size_t n) { client.SetRecordLimit(n); }, [&] { client.Clear(); }},
        {"renderer", [&](int) { renderer.ReleaseRenderCamera(nullptr); }, [&] { return renderer.Calls().size(); },
         [&] { return renderer.CallCount(); }, [&](std::size_t n) { renderer.SetRecordLimit(n); },
         [&] { renderer.ClearCalls(); }},
        {"device", [&](int) { device.GetDevice(); }, [&] { return device.Calls().size(); },
         [&] { return device.CallCount(); }, [&](std::size_t n) { device.SetRecordLimit(n); },
         [&] { device.ClearCalls(); }},
        {"debug output", [&](int i) { quor::win32::OutputDebugStringA(std::to_string(i).c_str()); },
         [&] { return messages.DebugOutput().size(); }, [&] { return messages.DebugOutputCount(); },
         [&](std::size_t n) { messages.SetRecordLimit(n); }, [&] { messages.Clear(); }},
        {"posted messages", [&](int i) { quor::win32::PostMessageA(nullptr, 0x511, static_cast<unsigned>(i), 0); },
         [&] { return messages.PostedMessages().size(); }, [&] { return messages.PostedMessageCount(); },
         [&](std::size_t n) { messages.SetRecordLimit(n); }, [&] { messages.Clear(); }},
    };
    for (const Sink& s : sinks) {
        SCOPED_TRACE(s.name);
        s.clear();
        // Seven records past the default limit: kept must stop at the limit while count reaches
        // all of them.
        const int many = static_cast<int>(RecentRecords<int>::kDefaultLimit) + 7;
        for (int i = 0; i < many; ++i) s.record(i);
        EXPECT_EQ(s.kept(), RecentRecords<int>::kDefaultLimit);
        EXPECT_EQ(s.count(), static_cast<std::uint64_t>(many));

        // Lowering the limit trims the records already kept, not only later ones.
        s.limit(3);
        EXPECT_EQ(s.kept(), 3u);
        s.limit(0);  // recording off: only the count moves
        s.record(1);
        EXPECT_EQ(s.kept(), 0u);
        EXPECT_EQ(s.count(), static_cast<std::uint64_t>(many) + 1);
        s.clear();
        // Clear resets the running count as well as the kept records.
        EXPECT_EQ(s.count(), 0u);
        // Restores the default so the next sink sharing this state starts from the usual limit.
        s.limit(RecentRecords<int>::kDefaultLimit);
    }
    // The latest are the ones kept, in order.
    log.SetRecordLimit(2);
    // With a limit of two, "a" is dropped when "c" arrives.
    for (const char* t : {"a", "b", "c"}) log.Write(0, t);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "b");
    EXPECT_EQ(entries[1].text, "c");
}

// A primitive of a long run with many particles: its vertex writes and draws are kept within
// the renderer's limit, recording on or off, and the latest are the ones kept.
TEST(RecordingSinks, APrimitiveKeepsItsLatestCallsWithinTheRenderersLimit) {
    quor::host::RecordingRenderer renderer;
    // The cast reaches the recorded calls, draws and vertices that the interface does not expose.
    auto* primitive = static_cast<quor::host::RecordingPrimitive*>(renderer.CreatePrimitive(4, 0x142));
    primitive->SetVertexCount(1000, 4000, 0, 0);
    const float position[3] = {1.0f, 2.0f, 3.0f};
    const std::size_t limit = RecentRecords<int>::kDefaultLimit;
    int frame = 0;
    auto frames = [&](int count) {
        // frame lives outside the lambda, so the two calls run frames 0 to 99 and then 100 to 109.
        for (int end = frame + count; frame < end; ++frame) {
            // Each vertex gets the frame number as its colour, so the last frame written shows in
            // the vertex data.
            for (int v = 0; v < 4000; ++v) primitive->SetVertexUV(v, position, 0.0f, 1.0f, std::uint32_t(frame));
            primitive->SetVertexCountUsed(1000);
            primitive->Draw(-1, -1, 0);
        }
    };
    frames(100);
    EXPECT_LE(primitive->calls.size(), limit);
    EXPECT_LE(primitive->draws.size(), limit);
    EXPECT_EQ(primitive->calls.back(), "Draw(-1,-1,0)");
    // Each frame ends SetVertexUV, SetVertexCountUsed, Draw, so the third from the back is frame
    // 99's last vertex.
    EXPECT_EQ(primitive->calls[primitive->calls.size() - 3], "SetVertexUV(3999,99)");
    // Three vertices for each of the 1000 triangles drawn.
    EXPECT_EQ(primitive->draws.back().vertices.size(), 3000u);
    // Setting the renderer's limit to zero also empties the lists of a primitive it already made.
    renderer.SetRecordLimit(0);
    EXPECT_TRUE(primitive->calls.empty());
    EXPECT_TRUE(primitive->draws.empty());
    frames(10);
    EXPECT_TRUE(primitive->calls.empty());
    EXPECT_TRUE(primitive->draws.empty());
    // The vertices themselves are written all the same.
    EXPECT_EQ(primitive->vertices[3999].colour, 109u);
    // drawCount counts all 110 draws, including the ten made with nothing recorded.
    EXPECT_EQ(primitive->drawCount, 110);
    renderer.ReleasePrimitive(primitive);
}

}  // namespace
