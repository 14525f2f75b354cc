# Label catalogue and printer setup records: both use files of the public
# data folder ("OrvLabels.xml", "OrvConfig.xml"), so they hold the folder lock.
add_executable(orvutil_s2helper ${CMAKE_CURRENT_LIST_DIR}/S2Helper.cpp)
target_link_libraries(orvutil_s2helper PRIVATE orvutil)
target_link_options(orvutil_s2helper PRIVATE -municode)
set_target_properties(orvutil_s2helper PROPERTIES OUTPUT_NAME S2TESTHELPER)

orv_gtest(orvutil_catalogue_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/CatalogueTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PrinterTest.cpp
          LIBS orvutil TIMEOUT 120 PROPS RESOURCE_LOCK orv_folders)
add_dependencies(orvutil_catalogue_test orvutil_s2helper orvutil_s2strings)
target_compile_definitions(orvutil_catalogue_test PRIVATE
                           S2_GOLDEN_DIR=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
