# Localised strings, message boxes, dialog and menu tables, splash.
add_library(orvutil_teststrings SHARED ${CMAKE_CURRENT_LIST_DIR}/TestStrings.rc
            ${CMAKE_CURRENT_LIST_DIR}/ResourceOnlyEntry.c)
set_target_properties(orvutil_teststrings PROPERTIES OUTPUT_NAME TESTSTRINGS PREFIX "" SUFFIX ".DLL")
target_link_options(orvutil_teststrings PRIVATE -nostdlib -Wl,-e,ResourceOnlyEntry)

orv_test(orvutil_messages_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/SplashTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TestDialogs.rc
          LIBS orvutil TIMEOUT 120 LOCKS orv_input orv_folders)
add_dependencies(orvutil_messages_test orvutil_teststrings)
target_include_directories(orvutil_messages_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(orvutil_messages_test orvutil_helper)
# A real box of a second program takes the foreground; that program logs
# into the shared error log, which other tests read.
