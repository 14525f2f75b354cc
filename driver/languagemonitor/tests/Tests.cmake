# The language monitor's harness and tests. orvlm_test runs the monitor
# without a printer; orvlm_sim_* run the harness under a host conductor that
# puts printer simulators behind COM41 to COM43.
set(_lmt ${CMAKE_CURRENT_LIST_DIR})
add_library(orvlm_harness STATIC ${_lmt}/Harness.cpp)
target_include_directories(orvlm_harness PUBLIC ${_lmt})
target_link_libraries(orvlm_harness PUBLIC orvlm_core orvtest)

# The cases that hold the monitor to its pace in milliseconds run alone
# (SERIAL): a loaded machine would slow the threads they time.
set(_lm_timed "MonitorPorts.PollingPaceWithTheDefaults:MonitorThreads.ClosingWhileTheStatusThreadWaits")
orv_test(orvlm_test SOURCES ${_lmt}/LogTest.cpp ${_lmt}/MonitorTest.cpp LIBS orvlm_harness
         ARGS --gtest_filter=-${_lm_timed} TIMEOUT 300)
add_dependencies(orvlm_test orvlm)  # loads ORVLM.DLL from the program folder
orv_test(orvlm_timed PROGRAM orvlm_test ARGS --gtest_filter=${_lm_timed} TIMEOUT 120 SERIAL)

add_executable(orvlm_sim_test ${_lmt}/SimTest.cpp)
target_link_libraries(orvlm_sim_test PRIVATE orvlm_harness)
# Three tests of the cases, side by side: the conductor gives each a rig of
# its own, so their COM41 to COM43 never meet (the last takes every case the
# first two do not name).
set(_lm_jobs "SimTest.SerialJobEnds*:SimTest.PrinterErrors*:SimTest.PaperOut*")
set(_lm_faults "SimTest.Usb*:SimTest.AWrite*:SimTest.APrinter*:SimTest.Closing*")
# The job timed against the line's speed runs alone (SERIAL), as above.
set(_lm_sim_timed "SimTest.SerialJobInPiecesGoesOutAtWireSpeed")
orv_test(orvlm_sim_jobs COMMAND ${ORV_PYTHON} ${_lmt}/lm_conductor.py --gtest_filter=${_lm_jobs} TIMEOUT 300)
orv_test(orvlm_sim_faults COMMAND ${ORV_PYTHON} ${_lmt}/lm_conductor.py --gtest_filter=${_lm_faults}
         TIMEOUT 300)
orv_test(orvlm_sim_timed COMMAND ${ORV_PYTHON} ${_lmt}/lm_conductor.py --gtest_filter=${_lm_sim_timed}
         TIMEOUT 120 SERIAL)
orv_test(orvlm_sim_rest
         COMMAND ${ORV_PYTHON} ${_lmt}/lm_conductor.py
                 --gtest_filter=SimTest.*-${_lm_jobs}:${_lm_faults}:${_lm_sim_timed}
         TIMEOUT 300)
