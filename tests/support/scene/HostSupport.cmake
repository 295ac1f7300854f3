# The views' random host with the test support it draws on, compiled once per build for the
# scene tests, the fuzz target and its seeds program (tests/CMakeLists.txt leaves these files
# out of the test program's own sources). Objects, not an archive: the quadric counter stands
# before GLU's in every program that links them, as in the tests; the settings reset lives with
# the tests' fixture, hence GoogleTest.
find_package(GTest REQUIRED)
add_library(quor_scene_host_support OBJECT ${PROJECT_SOURCE_DIR}/tests/support/scene/HostSequence.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/scene/GlResources.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/scene/SceneFixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/scene/SceneRecorders.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/scene/HostVocabulary.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/scene/OverlayGallery.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/scene/JpegDecode.cpp)
target_link_libraries(quor_scene_host_support PUBLIC scene_static scene_vocabulary_calls GTest::gtest
  Threads::Threads PkgConfig::QUOR_JPEG)
quor_test_support_options(quor_scene_host_support)
