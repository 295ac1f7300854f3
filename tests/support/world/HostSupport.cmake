# The world random host and the writers of what it loads, compiled once per build for the tests,
# the fuzz target and the seeds programs (tests/CMakeLists.txt leaves these files out of the
# test programs' own sources).
#
# The writers the tests and the seeds programs use beyond the mesh, 2D map and yard writers.
add_library(quor_testwriters STATIC ${PROJECT_SOURCE_DIR}/tests/support/world/EffectFileWriter.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/world/SoundFileWriter.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/world/TrackFileWriter.cpp)
target_link_libraries(quor_testwriters PUBLIC quor_meshwriter world_static)
quor_test_support_options(quor_testwriters)
# The host itself, its differential run and what it loads by name. Objects, not an archive:
# every program that links it gets all of them, as when they were its own sources.
add_library(quor_world_host_support OBJECT
  ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostSequence.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostDifferential.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/world/scene/PumpingLoader.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostContent.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostContentFx.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostContentMesh.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/world/LogCapture.cpp)
target_link_libraries(quor_world_host_support PUBLIC world_static platform_host quor_meshwriter
  quor_map2dwriter quor_yardwriter quor_testwriters world_host_vocabulary Threads::Threads)
quor_test_support_options(quor_world_host_support)
