# Label-type codes (the measurement setting is a per-user global: registry lock).
orv_gtest(orvutil_labeltypes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelTypesTest.cpp
          LIBS orvutil TIMEOUT 60 PROPS RESOURCE_LOCK orv_registry)
