# Programs started from a working folder other than the program folder still
# find the language module beside them: a program around ORVUTIL.DLL and the
# print manager itself, which takes the print manager's locks (one instance,
# a window that may take the focus, lines in the shared logs).
orv_test(orvutil_working_folder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkingFolderTest.cpp LIBS orvutil
         TIMEOUT 120 LOCKS orv_dde_OrvPrint orv_folders orv_input)
add_dependencies(orvutil_working_folder_test orvutil_test_probe)
if(TARGET orvpm)
  add_dependencies(orvutil_working_folder_test orvpm)
endif()
