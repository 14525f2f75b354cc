# The multi-font edit engine of the text objects.
add_library(orvwin_edit STATIC ${CMAKE_CURRENT_LIST_DIR}/../Orvedit.cpp)
target_include_directories(orvwin_edit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(orvwin_edit PUBLIC user32 gdi32)

orv_gtest(orvwin_edit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/EditEngineTest.cpp
  LIBS orvwin_edit)
orv_gtest(orvwin_edit_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/EditWindowTest.cpp
  LIBS orvwin_edit)
set_tests_properties(orvwin_edit_window_test PROPERTIES RESOURCE_LOCK "orv_clipboard;orv_input")
target_compile_definitions(orvwin_edit_window_test PRIVATE
  ORV_EDIT_GOLDEN="Z:${CMAKE_CURRENT_LIST_DIR}/../tests/golden/edit_render.pbm")
target_link_libraries(orvwin_edit_window_test PRIVATE shell32)
