# Address-block finder.
orv_test(orvutil_findaddr_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FindAddrTest.cpp LIBS orvutil TIMEOUT 120)
