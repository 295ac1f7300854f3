// The host the world fuzz targets that read through the file system run against: a reference
// host over a memory file system, with a muted log, bound to the module at 30 frames a second.
#pragma once
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/host/FlatTerrain.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/ReferenceHost.h"
#include "platform/win32/Messages.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/InterfaceTable.h"
#include "world/scene/Module.h"

namespace quor::fuzz {

// The host bound by BindMemoryHost (or by a target of its own through KeepNoRecords).
inline host::ReferenceHost* g_host = nullptr;

// A fuzz host keeps no record of what it is asked: records that grow with every input read to
// libFuzzer as a possible leak, and it answers each such input with a second run and a scan of
// the whole heap, which costs far more than the input. Nor does its device fill pixels no one
// looks at (its draws still read every vertex they are given).
inline void KeepNoRecords(host::ReferenceHost& h) {
    g_host = &h;
    h.log.SetRecordLimit(0);
    h.renderer.SetRecordLimit(0);
    h.device.SetRecordLimit(0);
    h.renderer.SetKeepReleased(false);
    h.client.SetRecordLimit(0);
    h.audio.SetRecording(false);
    h.device.Direct3D().SetRecording(false);
    h.device.Direct3D().SetDrawing(false);
    win32::MessageSink::Instance().SetRecordLimit(0);
}

// Drops what the device service, the device and the file system's journal of opens recorded during an input (they
// keep thousands), the renderer's error lines, the client's cancelled requests and posted
// messages, the terrains the input's scene gave back and the audio objects it released. What
// stays from an input makes libFuzzer suspect a leak: it runs the input again and scans the
// heap, at many times the input's own cost.
inline void EndInput() {
    if (!g_host) return;
    g_host->device.Direct3D().ClearCalls();
    g_host->device.ClearCalls();
    g_host->renderer.Store()->ClearErrors();
    g_host->client.ClearRequests();
    if (g_host->files) g_host->files->ClearEvents();
    // Terrains given back stay for reading; a fuzz host has no reader for them.
    auto& terrains = g_host->terrain.terrains;
    terrains.erase(std::remove_if(terrains.begin(), terrains.end(), [](const auto& t) { return t->releases > 0; }),
                   terrains.end());
    std::vector<std::vector<float>>().swap(g_host->terrain.renders);
    g_host->audio.ClearCalls();
    g_host->audio.DropReleased();
}

// A new host over a memory file system (handed back in files), for the module to bind. It is
// never freed: the module keeps its registry to the end. With worldServices the host offers the
// renderer, the loader (inline) and audio too, as the effect kinds need.
inline host::ReferenceHost* NewMemoryHost(bool worldServices, host::MemoryFileSystem*& files) {
    auto owned = std::make_unique<host::MemoryFileSystem>();
    files = owned.get();
    auto* h = new host::ReferenceHost(std::move(owned));
    h->log.SetMuted(true);
    KeepNoRecords(*h);
    h->PublishAll();
    if (worldServices) h->PublishWorldServices(0);
    return h;
}

// Binds a new host through the module's entry, as a host does, and hands back its file system.
// Called once per run.
inline host::MemoryFileSystem* BindMemoryHost(bool worldServices = false) {
    host::MemoryFileSystem* files = nullptr;
    host::ReferenceHost* h = NewMemoryHost(worldServices, files);
    Module::Instance().Register(&h->registry);
    Module::Instance().Initialize(&h->registry);
    FrameTimeControl::Instance().SetFrameRate(30);
    return files;
}

// Binds a host through the module's interface table alone, as its entry binds it, for a target
// that needs no world object: the entry links the whole world into the program, and for every
// input libFuzzer clears and scans a counter for each edge linked.
inline void BindHostToTable(host::ReferenceHost& h) {
    FetchInterfaces(&h.registry);
    Interfaces().logChannel = kWorldLogChannel;
    HandFrameTimeControlToClient();
}

// BindMemoryHost's host, bound through the interface table alone.
inline host::MemoryFileSystem* BindMemoryHostToTable(bool worldServices = false) {
    host::MemoryFileSystem* files = nullptr;
    BindHostToTable(*NewMemoryHost(worldServices, files));
    FrameTimeControl::Instance().SetFrameRate(30);
    return files;
}

}  // namespace quor::fuzz
