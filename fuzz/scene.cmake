# The tests' random host of the views, driven by the input's bytes: the host with the test
# support it draws on (tests/support/scene/HostSupport.cmake), compiled once for the tests, the
# target and its seeds program.
if(name MATCHES "^scenehost_")
  target_link_libraries(${name} PRIVATE quor_scene_host_support scene_vocabulary_calls)
endif()
