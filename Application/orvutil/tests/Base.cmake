# Standard folders, builds, modules and programs (ProcessBase.cpp), the diagnostic
# log and the configuration store, with the helpers their tests need.

# A second process around ORVUTIL.DLL for the tests that need one.
add_executable(orvutil_test_probe ${CMAKE_CURRENT_LIST_DIR}/Probe.cpp)
target_link_libraries(orvutil_test_probe PRIVATE orvutil orvtest_headers)
target_link_options(orvutil_test_probe PRIVATE -municode)

# Modules of chosen builds for the build checks.
set(_stamps)
foreach(b 50 385 386 399 400)
  add_library(orvutil_test_build${b} SHARED ${CMAKE_CURRENT_LIST_DIR}/BuildStamp.c)
  orv_module(orvutil_test_build${b} FILE OrvTestBuild${b}.DLL DESC "Build check module" VERSION 6.9.1.${b} TOOL)
  list(APPEND _stamps orvutil_test_build${b})
endforeach()
add_library(orvutil_test_noversion SHARED ${CMAKE_CURRENT_LIST_DIR}/BuildStamp.c)
set_target_properties(orvutil_test_noversion PROPERTIES OUTPUT_NAME OrvTestNoVersion PREFIX "" SUFFIX ".DLL")
list(APPEND _stamps orvutil_test_noversion)

orv_test(orvutil_base_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/BaseTest.cpp LIBS orvutil)
add_dependencies(orvutil_base_test orvutil_test_probe ${_stamps})

# Tests that put an administrator file in place start the probe under it;
# the file redirects every process of the prefix while it lies there. They
# run in a rig of their own (a copy of the prefix), so they need no locks.
add_executable(orvutil_shared_files_test ${CMAKE_CURRENT_LIST_DIR}/SharedFilesTest.cpp)
target_link_libraries(orvutil_shared_files_test PRIVATE orvtest orvutil orvcore)
add_dependencies(orvutil_shared_files_test orvutil_test_probe)
# Two entries that run side by side, each in its rig: the programs that
# write the shared files at the same time, and the rest.
set(_sf_writers "SharedFiles.TwoProcesses*:SharedFiles.TwelveProcesses*")
foreach(part test writers)
  set(_filter "-${_sf_writers}")
  if(part STREQUAL "writers")
    set(_filter "${_sf_writers}")
  endif()
  orv_test(orvutil_shared_files_${part}
    PROGRAM orvutil_shared_files_test OWN_RIG ARGS
      --gtest_filter=${_filter}
    TIMEOUT 240)
endforeach()
