# World fuzz targets read through the reference host's file systems.
if(TARGET platform_host)
  target_link_libraries(${name} PRIVATE platform_host)
endif()
# Effect files and the scene-file target name meshes the mesh writer makes.
if(name MATCHES "^emf_" OR name STREQUAL "scenefile_fuzz")
  target_link_libraries(${name} PRIVATE quor_meshwriter)
endif()
# The binary scene-file target and its seeds write the meshes the scenes name.
if(name MATCHES "^scenebin_")
  target_link_libraries(${name} PRIVATE quor_meshwriter)
endif()
# The 2D scene's seeds bundle the demo town with its files.
if(name STREQUAL "scene2d_seeds")
  target_link_libraries(${name} PRIVATE quor_map2dwriter)
endif()
# The tests' random host, driven by the input's bytes, and its differential run: the host and
# what it loads by name, compiled once for the target and its seeds program.
if(name MATCHES "^worldhost_")
  if(NOT TARGET fuzz_world_host)
    add_library(fuzz_world_host STATIC ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostSequence.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostDifferential.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/world/scene/PumpingLoader.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/world/EffectFileWriter.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/world/LogCapture.cpp
      ${QUOR_HOST_CONTENT_SOURCES})
    target_link_libraries(fuzz_world_host PUBLIC world_static platform_host quor_meshwriter quor_map2dwriter
      world_host_vocabulary Threads::Threads)
  endif()
  target_link_libraries(${name} PRIVATE fuzz_world_host)
endif()
