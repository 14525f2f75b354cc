# The language monitor's harness and tests. orvlm_test runs the monitor
# without a printer; orvlm_sim_* run the harness under a host conductor that
# puts printer simulators behind COM41 to COM43.
set(_lmt ${CMAKE_CURRENT_LIST_DIR})
add_library(orvlm_harness STATIC ${_lmt}/Harness.cpp)
target_include_directories(orvlm_harness PUBLIC ${_lmt})
target_link_libraries(orvlm_harness PUBLIC orvlm_core orvtest)

orv_test(orvlm_test SOURCES ${_lmt}/LogTest.cpp ${_lmt}/MonitorTest.cpp LIBS orvlm_harness TIMEOUT 300)
add_dependencies(orvlm_test orvlm)  # loads ORVLM.DLL from the program folder

add_executable(orvlm_sim_test ${_lmt}/SimTest.cpp)
target_link_libraries(orvlm_sim_test PRIVATE orvlm_harness)
# Three tests of the cases, side by side: the conductor gives each a rig of
# its own, so their COM41 to COM43 never meet (the last takes every case the
# first two do not name).
set(_lm_jobs "SimTest.SerialJob*:SimTest.PrinterErrors*:SimTest.PaperOut*")
set(_lm_faults "SimTest.Usb*:SimTest.AWrite*:SimTest.APrinter*:SimTest.Closing*")
orv_test(orvlm_sim_jobs COMMAND ${ORV_PYTHON} ${_lmt}/lm_conductor.py --gtest_filter=${_lm_jobs} TIMEOUT 300)
orv_test(orvlm_sim_faults COMMAND ${ORV_PYTHON} ${_lmt}/lm_conductor.py --gtest_filter=${_lm_faults}
         TIMEOUT 300)
orv_test(orvlm_sim_rest
         COMMAND ${ORV_PYTHON} ${_lmt}/lm_conductor.py --gtest_filter=SimTest.*-${_lm_jobs}:${_lm_faults}
         TIMEOUT 300)
