# Standard folders, builds, modules and programs (misc.cpp), the diagnostic
# log and the configuration store, with the helpers their tests need.

# A second process around ORVUTIL.DLL for the tests that need one.
add_executable(orvutil_test_probe ${CMAKE_CURRENT_LIST_DIR}/Probe.cpp)
target_link_libraries(orvutil_test_probe PRIVATE orvutil)
target_link_options(orvutil_test_probe PRIVATE -municode)
