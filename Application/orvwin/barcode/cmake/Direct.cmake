# Direct drawing into 1-bit DIB sections, shared by both halves of the
# bar-code engine.
add_library(orvbarcodedirect STATIC ${CMAKE_CURRENT_SOURCE_DIR}/MonoTarget.cpp)
target_include_directories(orvbarcodedirect PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvbarcodedirect PUBLIC gdi32 PRIVATE orvcore)

orv_test(orv_barcode_direct_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/BarcodeDirectTest.cpp
    LIBS orvbarcode1d orvbarcode2d orvcore TIMEOUT 120)
