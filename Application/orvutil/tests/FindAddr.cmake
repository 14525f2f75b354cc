# Address-block finder.
orv_gtest(orvutil_findaddr_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FindAddrTest.cpp LIBS orvutil TIMEOUT 120)
