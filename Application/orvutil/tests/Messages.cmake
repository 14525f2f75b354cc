# Localised strings, message boxes, dialog and menu tables, splash.
add_library(orvutil_s2strings SHARED ${CMAKE_CURRENT_LIST_DIR}/S2Strings.rc
            ${CMAKE_CURRENT_LIST_DIR}/S2Empty.c)
set_target_properties(orvutil_s2strings PROPERTIES OUTPUT_NAME S2TESTSTRINGS PREFIX "" SUFFIX ".DLL")
target_link_options(orvutil_s2strings PRIVATE -nostdlib -Wl,-e,S2ResourceEntry)

orv_gtest(orvutil_messages_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/SplashTest.cpp ${CMAKE_CURRENT_LIST_DIR}/S2Dialogs.rc
          LIBS orvutil TIMEOUT 120)
add_dependencies(orvutil_messages_test orvutil_s2strings)
target_include_directories(orvutil_messages_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(orvutil_messages_test orvutil_s2helper)
# A real box of a second program takes the foreground.
set_tests_properties(orvutil_messages_test PROPERTIES RESOURCE_LOCK orv_input)
