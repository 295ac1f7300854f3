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
# what it loads by name (tests/support/world/HostSupport.cmake), compiled once for the tests, the
# target and its seeds program.
if(name MATCHES "^worldhost_")
  target_link_libraries(${name} PRIVATE quor_world_host_support)
endif()
