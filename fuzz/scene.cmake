# The tests' random host of the views, driven by the input's bytes: the host with the test
# support it draws on (the quadric counter stands before GLU's in the program, as in the
# tests; the settings reset lives with the tests' fixture, hence GoogleTest), compiled once for
# the target and its seeds program.
if(name MATCHES "^scenehost_")
  if(NOT TARGET fuzz_scene_host)
    find_package(GTest REQUIRED)
    add_library(fuzz_scene_host OBJECT ${PROJECT_SOURCE_DIR}/tests/support/scene/HostSequence.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/scene/GlResources.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/scene/SceneFixture.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/scene/SceneRecorders.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/scene/HostVocabulary.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/scene/OverlayGallery.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/scene/JpegDecode.cpp)
    target_link_libraries(fuzz_scene_host PUBLIC scene_static scene_vocabulary_calls GTest::gtest Threads::Threads
      PkgConfig::QUOR_JPEG)
  endif()
  target_link_libraries(${name} PRIVATE fuzz_scene_host scene_vocabulary_calls)
endif()
