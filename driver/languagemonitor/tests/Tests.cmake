# The language monitor's harness and tests. orvlm_test runs the monitor
# without a printer; orvlm_sim runs the harness under a host conductor that
# puts printer simulators behind COM41 to COM43.
set(_lmt ${CMAKE_CURRENT_LIST_DIR})
add_library(orvlm_harness STATIC ${_lmt}/Harness.cpp)
target_include_directories(orvlm_harness PUBLIC ${_lmt})
target_link_libraries(orvlm_harness PUBLIC orvlm_core orvtest)

orv_gtest(orvlm_test SOURCES ${_lmt}/LogTest.cpp ${_lmt}/MonitorTest.cpp LIBS orvlm_harness TIMEOUT 300)
add_dependencies(orvlm_test orvlm)  # loads ORVLM.DLL from the program folder

add_executable(orvlm_sim_test ${_lmt}/SimTest.cpp)
target_link_libraries(orvlm_sim_test PRIVATE orvlm_harness)
orv_host_test(orvlm_sim COMMAND ${ORV_PYTHON} ${_lmt}/lm_conductor.py TIMEOUT 600)
set_tests_properties(orvlm_sim PROPERTIES RESOURCE_LOCK "orv_com41;orv_com42;orv_com43")
