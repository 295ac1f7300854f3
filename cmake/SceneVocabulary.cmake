# The views' random host calls every public member of every installed view and overlay class:
# its call table is written at build time from the installed headers by
# scripts/scene_vocabulary.py (clang's parser, from the system's python3-clang), into a fixed
# number of files so that the build knows their names. Linked by the scene tests, the scene host
# fuzz target and the soak program through scene_vocabulary_calls.
set(QUOR_SCENE_VOCABULARY_DIR ${CMAKE_BINARY_DIR}/generated/tests/support/scene)
set(QUOR_SCENE_VOCABULARY_SRCS ${QUOR_SCENE_VOCABULARY_DIR}/SceneVocabularyTable.cpp)
foreach(i RANGE 7)
  list(APPEND QUOR_SCENE_VOCABULARY_SRCS ${QUOR_SCENE_VOCABULARY_DIR}/SceneVocabulary${i}.cpp)
endforeach()
file(GLOB quor_scene_vocabulary_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scene/view/*.h
  ${PROJECT_SOURCE_DIR}/scene/annotation/*.h)
add_custom_command(
  OUTPUT ${QUOR_SCENE_VOCABULARY_DIR}/SceneVocabulary.h ${QUOR_SCENE_VOCABULARY_SRCS}
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/scene_vocabulary.py --out ${QUOR_SCENE_VOCABULARY_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/scene_vocabulary.py
    ${PROJECT_SOURCE_DIR}/tests/support/scene/VocabularyLeftOut.txt
    ${PROJECT_SOURCE_DIR}/tests/support/scene/HostLifetimes.txt
    ${PROJECT_SOURCE_DIR}/tests/support/scene/HostTwins.txt
    ${PROJECT_SOURCE_DIR}/scene/HostHeaders.cmake ${quor_scene_vocabulary_headers}
  COMMENT "Writing the views' random host vocabulary from the installed headers"
  VERBATIM)
# The written files alone, for a check that compiles the sources without building them.
add_custom_target(scene_vocabulary_sources DEPENDS ${QUOR_SCENE_VOCABULARY_DIR}/SceneVocabulary.h
  ${QUOR_SCENE_VOCABULARY_SRCS})
add_library(scene_vocabulary_calls OBJECT ${QUOR_SCENE_VOCABULARY_SRCS})
target_include_directories(scene_vocabulary_calls PUBLIC ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(scene_vocabulary_calls PUBLIC scene_static)
# The callers only pass arguments through: unoptimised they build in half the time.
target_compile_options(scene_vocabulary_calls PRIVATE $<$<CONFIG:Debug>:-O0> $<$<CONFIG:Release>:-O1>)

# The check that every public member of an installed class is in the table or named with a
# reason in the left-out table, and that the check names a member missing from both.
if(NOT BUILD_TESTS)
  return()
endif()
add_test(NAME scene_vocabulary_check
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/scene_vocabulary.py --check)
add_test(NAME scene_vocabulary_check_names_a_missing_member
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/scene_vocabulary.py --check --drop KytScene::Draw)
set_tests_properties(scene_vocabulary_check_names_a_missing_member PROPERTIES
  PASS_REGULAR_EXPRESSION "not in the vocabulary nor left out: KytScene::Draw\\(bool\\)")
# A pointer field the pool walks and a free function of the table, taken out, are named too.
add_test(NAME scene_vocabulary_check_names_a_missing_field
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/scene_vocabulary.py --check --drop KytLinkContents::pAxis)
set_tests_properties(scene_vocabulary_check_names_a_missing_field PROPERTIES
  PASS_REGULAR_EXPRESSION "not in the vocabulary nor left out: KytLinkContents::pAxis")
add_test(NAME scene_vocabulary_check_names_a_missing_function
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/scene_vocabulary.py --check --drop ::KYT_SetViewStep)
set_tests_properties(scene_vocabulary_check_names_a_missing_function PROPERTIES
  PASS_REGULAR_EXPRESSION "not in the vocabulary nor left out: ::KYT_SetViewStep\\(short\\)")
