# Label catalogue and printer setup records: both use files of the public
# data folder ("OrvLabels.xml", "OrvConfig.xml"), so they hold the folder lock.
add_executable(orvutil_helper ${CMAKE_CURRENT_LIST_DIR}/OrvUtilHelper.cpp)
target_link_libraries(orvutil_helper PRIVATE orvutil)
target_link_options(orvutil_helper PRIVATE -municode)
set_target_properties(orvutil_helper PROPERTIES OUTPUT_NAME ORVUTILHELPER)

orv_test(orvutil_catalogue_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/CatalogueTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PrinterTest.cpp
          LIBS orvutil TIMEOUT 120 LOCKS orv_folders)
add_dependencies(orvutil_catalogue_test orvutil_helper orvutil_teststrings)
target_compile_definitions(orvutil_catalogue_test PRIVATE
                           ORVUTIL_GOLDEN_DIR=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
