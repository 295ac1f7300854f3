#pragma once

namespace quor::common {

// The host's log: channels by number, formatted and plain lines, and a mute test.
//
// What the module does when it calls these: it calls them on any of its threads (the host's
// main thread, the loader's threads, the loading screen's thread), never while that thread holds
// a scene's objects (the lock a frame, a load placing what it loaded and the loading screen's
// draw hold; lines written meanwhile follow, in order, when the thread lets it go) nor a mesh's
// lock while it builds the mesh's parts. It may call them while it holds one of its short inner
// locks (an effect list's, the model lists', the object identifiers', the loading lists', the
// scene registry's).
// What the host may do inside them: format, store, print or forward the line; take a lock of its
// own that it never holds while it calls the module.
// What it may not: call into the module (a scene, a model, an effect, the world), nor wait for a
// thread that may be inside the module (join it, wait for its signal or for a lock it holds
// while it calls the module): the calling thread may hold an inner lock that thread waits for.
class ILog {
public:
    virtual bool RegisterChannel(int channel, const char* name) = 0;
    virtual void Printf(int channel, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual void Write(int channel, const char* text) = 0;
    // 1 when the log is muted: the module then writes nothing anywhere.
    virtual int IsMuted() = 0;

protected:
    ~ILog() = default;
};

}  // namespace quor::common
