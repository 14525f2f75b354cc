# Label-type codes (the measurement setting is a per-user global: registry lock).
orv_test(orvutil_labeltypes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelTypesTest.cpp
         LIBS orvutil TIMEOUT 60 LOCKS orv_registry)
