# The world random host's vocabulary, generated at build time from the installed headers
# (scripts/host_vocabulary.py, with clang's parser from the system's python3-clang-14): one
# library that the tests, the soak program and the fuzz target link. Its check runs as a test:
# a slot of an installed header that is neither called nor left out with a reason fails it.
if(NOT TARGET world_host_vocabulary)
  set(gen ${PROJECT_BINARY_DIR}/host_vocabulary)
  set(outputs ${gen}/HostVocabularyTable.cpp ${gen}/HostLifetimesTable.cpp)
  foreach(n RANGE 5)
    list(APPEND outputs ${gen}/HostVocabulary_${n}.cpp)
  endforeach()
  set(headers)
  foreach(header IN LISTS QUOR_WORLD_HOST_HEADERS)
    list(APPEND headers ${PROJECT_SOURCE_DIR}/${header})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/host_vocabulary.py generate ${gen}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/host_vocabulary.py
      ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostVocabularyExclusions.txt
      ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostLifetimes.txt
      ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostTwins.txt ${headers}
      ${PROJECT_SOURCE_DIR}/platform/host/IUpperText.h
    COMMENT "Generating the world host's vocabulary from the installed headers" VERBATIM)
  add_library(world_host_vocabulary STATIC ${outputs}
    ${PROJECT_SOURCE_DIR}/tests/support/world/scene/HostVocabulary.cpp)
  target_include_directories(world_host_vocabulary PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(world_host_vocabulary PUBLIC world_static)
  # The callers only pass arguments through: unoptimised they build in a fraction of the time.
  # The pool's refresh after every call is most of a run's time (the seeds program's, the fuzz
  # target's): HostVocabulary.cpp keeps the configuration's optimisation.
  target_compile_options(world_host_vocabulary PRIVATE $<$<CONFIG:Release>:-O1>)
  set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS $<$<CONFIG:Debug>:-O0>)
  if(BUILD_TESTS)
    add_test(NAME world_host_vocabulary_check
      COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/host_vocabulary.py check ${gen})
    add_test(NAME world_host_vocabulary_self_check
      COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/host_vocabulary.py self-check ${gen})
  endif()
endif()
