# Imaging: the binding of IMGMAN81.DLL, bitmap conversions and picture processing.
add_library(orvwin_imaging STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/Imaging.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Bitmap.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Imgproc.cpp)
target_include_directories(orvwin_imaging PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                                 ${CMAKE_SOURCE_DIR}/platform/imgman)
target_link_libraries(orvwin_imaging PUBLIC orvutil gdi32 user32)

set(_img_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
# Library, binding and processing under Wine; the clipboard case needs the lock.
orv_gtest(orvwin_imaging_test
    SOURCES ${_img_tests}/ImagingTest.cpp ${_img_tests}/ImagingTestStrings.rc
    LIBS orvwin_imaging
    TIMEOUT 120
    PROPS RESOURCE_LOCK orv_clipboard)
add_dependencies(orvwin_imaging_test imgman imglacktest)

# Windows side of the host cross-checks: decodes, dithers and fuzzes files
# that the host made and checks with its own decoder.
add_executable(ImagingTestTool ${_img_tests}/ImagingTestTool.cpp)
target_link_libraries(ImagingTestTool PRIVATE orvwin_imaging)
target_link_options(ImagingTestTool PRIVATE -municode)
add_dependencies(ImagingTestTool imgman)
orv_host_test(orvwin_imaging_host_check
    COMMAND ${ORV_PYTHON} ${_img_tests}/imaging_host_check.py
    TIMEOUT 300)
