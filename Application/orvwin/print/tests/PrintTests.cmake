# Tests of the print path: its rules as tables; the path in process on real
# labels (the run-on-print program, a spooler printer writing to a file);
# the hand-over to the real print manager and a simulated printer, driven
# from the host in a rig of its own.
set(_pt ${CMAKE_CURRENT_LIST_DIR})
orv_test(orvwin_print_core_test SOURCES ${_pt}/PrintCoreTest.cpp LIBS orvwin_print TIMEOUT 60)

add_library(orvwin_print_testkit STATIC ${_pt}/PrintTestKit.cpp)
target_include_directories(orvwin_print_testkit PUBLIC ${_pt})
target_link_libraries(orvwin_print_testkit PUBLIC orvwin_print orvwin_objects_testkit)

add_executable(runonprint_probe ${_pt}/RunOnPrintProbe.cpp)
target_link_libraries(runonprint_probe PRIVATE orvutil)
target_link_options(runonprint_probe PRIVATE -municode)
set_target_properties(runonprint_probe PROPERTIES OUTPUT_NAME RUNONPRINT_PROBE SUFFIX .EXE)

# In a rig of its own: the administrator file it writes for the run-on-print
# program is no other test's, nor theirs its.
orv_test(orvwin_print_test SOURCES ${_pt}/PrintPathTest.cpp LIBS orvwin_print_testkit shell32 winspool TIMEOUT 240
         OWN_RIG)
add_dependencies(orvwin_print_test runonprint_probe imgman orvlang_ENU)

add_executable(printjob ${_pt}/PrintJobTool.cpp)
target_link_libraries(printjob PRIVATE orvwin_print_testkit)
target_link_options(printjob PRIVATE -municode)
set_target_properties(printjob PROPERTIES OUTPUT_NAME PRINTJOB SUFFIX .EXE)
add_dependencies(printjob orvpm imgman orvlang_ENU)
# Two tests, each in a rig of its own, so that they run side by side: the
# copies printed, and the jobs refused or never started. Each runs the print
# manager, the simulator, a Wine server and a display at once: two slots of
# ctest -j each.
orv_test(orvwin_print_handover_copies
  COMMAND ${ORV_PYTHON} ${_pt}/print_handover_check.py -k test_serial_copies_
  TIMEOUT 300 PROCESSORS 2)
orv_test(orvwin_print_handover_refusals
  COMMAND ${ORV_PYTHON} ${_pt}/print_handover_check.py -k test_a_refused_ -k test_a_print_manager_
          -k test_the_placeholder_
  TIMEOUT 300 PROCESSORS 2)

# The print path around the print manager's idle exit: 30 labels paced over
# two minutes, in four stretches of half a minute, an entry each; a stretch
# starts at the label the one before ends with, so every pause is met.
foreach(stretch 1-9 9-17 17-24 24-30)
  orv_test(orvwin_print_handover_idle_exit_${stretch}
    COMMAND ${ORV_PYTHON} ${_pt}/print_handover_check.py PrintHandOverAroundTheIdleExit
    ENV ORV_PACED_LABELS=${stretch}
    TIMEOUT 300 PROCESSORS 2)
endforeach()

# The print path's dialogs worked with real input on the test display.
orv_test(orvwin_print_dialog_test SOURCES ${_pt}/PrintDialogsTest.cpp
  LIBS orvwin_print_testkit orvwin_print_dialogs TIMEOUT 180 LOCKS orv_input orv_folders)
add_dependencies(orvwin_print_dialog_test imgman orvlang_ENU)
