#pragma once
// What a host of libworld.so includes: this header, or any header it names. Each of them
// includes only others of the list (world/HostHeaders.cmake keeps the list and checks it).
// The functions they declare outside the interfaces (math, shared strings) link from the
// package's archive QuorWorld::base (-lworld_base); the module keeps its own copy hidden.
//
// libworld.so exports GetIntf alone, so the type information of the module's classes stays
// inside it: a host built with -fsanitize=undefined adds -fno-sanitize=vptr, or it does not link.
//
// The module's clocks stand still until the host sets the frame-time speed: set it (1 is real
// time) through the IFrameTimeControl the module hands the client, or animations never move.
//
// How long a handle the module hands out lives: until its own way out, its owner's, or the
// world's end, and no other call ends it.
// - A scene: IWorld::DestroyScene.
// - A placed object (a model, an effect or one of its nodes, a camera, a light, a primitive,
//   lines, a speaker, a sky, a visible node), and the faces and tracks of one: its release
//   (IScene::ReleaseObject, ReleaseObjectById, DestroyObject), its parent's with its children,
//   the release of a picture that shows it (IScene::ReleaseModel), its scene's clear
//   (IScene::Clear, Create, Load) or end; what a mesh names at its sockets also goes when its
//   model changes file (IScene::ChangeModelFile), and an effect's nodes, with the tracks they
//   ride, when it lets its content go (IFxBase::Release, Reset, LoadFromXml).
// - A track: IScene::ReleaseTrack, or its object's way out; the tracks chained behind one when it
//   loads again (ITrack::LoadFile, LoadXml, InitFrom); the track an object plays with that
//   object's ISpaceObject::Clear. A picture: IScene::ReleasePicture or
//   ReleaseModel, with the picture it hangs under, or its scene's clear or end. A LOD group:
//   IScene::RemoveLodGroup. A scene's collision tree and a map's water blocks: the scene's clear
//   or end. A decal: IScene::RemoveDecal, or its target's way out.
// - A name text (IWorld::CreateNameText): IWorld::DestroyNameText; a new name font keeps it.
// - Plane fogs, blazes, electricity and area data are the host's to delete.
// - Textures, materials and effects a call answers are lent for the moment: take a reference of
//   your own to keep one.
#include "platform/host/AsyncData.h"
#include "platform/host/IAsyncLoader.h"
#include "platform/host/IClient.h"
#include "platform/host/IFrameTimeControl.h"
#include "platform/host/IInterfaceRegistry.h"
#include "platform/host/ILog.h"
#include "platform/host/IModule.h"
#include "platform/host/ITickObject.h"
#include "platform/win32/Interlocked.h"
#include "platform/win32/Types.h"
#include "world/core/Align16.h"
#include "world/core/HostCamera.h"
#include "world/core/HostLight.h"
#include "world/core/HostPrimObject.h"
#include "world/core/HostSpaceObject.h"
#include "world/core/IAreaData.h"
#include "world/core/IBSPTree.h"
#include "world/core/IBlaze.h"
#include "world/core/ICamera.h"
#include "world/core/IElectricity.h"
#include "world/core/IExtVisibleHost.h"
#include "world/core/IFxBase.h"
#include "world/core/ILight.h"
#include "world/core/ILodGroup.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/IPlaneFog.h"
#include "world/core/IPrimObject.h"
#include "world/core/IScene.h"
#include "world/core/ISkyObject.h"
#include "world/core/ISpaceLines.h"
#include "world/core/ISpaceObject.h"
#include "world/core/ISpeaker.h"
#include "world/core/IVisibleObject.h"
#include "world/core/IWaterBlock.h"
#include "world/core/IWorld.h"
#include "world/core/SharedString.h"
#include "world/core/math/Geometry.h"
#include "world/core/math/Matrix.h"
#include "world/core/math/Vector.h"
#include "world/core/track/HostTrackSampled.h"
#include "world/core/track/ITrack.h"
#include "world/core/track/TrackTemplates.h"
