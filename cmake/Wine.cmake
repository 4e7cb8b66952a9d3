# Windows programs of the build tree run under Wine with a private prefix
# inside the tree (never ~/.wine). ctest brings the prefix and a persistent
# wineserver up before the first Windows test and takes the server down after
# the last if it started it: every such test requires the "wine" fixture.
set(TIRVEX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine/wine-env.in ${CMAKE_BINARY_DIR}/wine-env @ONLY)
foreach(script wine-run wine-up wine-down)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine/${script}.in ${CMAKE_BINARY_DIR}/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# wine.down stops the server only when wine.up started it: one that a demo or
# a benchmark keeps running is theirs to stop.
add_test(NAME wine.up COMMAND ${CMAKE_BINARY_DIR}/wine-up ${CMAKE_BINARY_DIR}/.wineserver-started-by-ctest)
add_test(NAME wine.down COMMAND ${CMAKE_BINARY_DIR}/wine-down ${CMAKE_BINARY_DIR}/.wineserver-started-by-ctest)
set_tests_properties(wine.up PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine.down PROPERTIES FIXTURES_CLEANUP wine)

# A Windows test program, run under Wine. Every one of them sets the
# install folder in the prefix's one registry, so they take turns.
function(tirvex_add_wine_test name target)
  add_test(NAME ${name} COMMAND ${target} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600 RESOURCE_LOCK registry)
endfunction()
