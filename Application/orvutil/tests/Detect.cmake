# Printer detection on serial ports (against the printer simulator behind a
# COM port) and USB (through the device seam).
set(_dt ${CMAKE_CURRENT_LIST_DIR})
add_executable(orvdetect ${_dt}/DetectTool.cpp)
target_link_libraries(orvdetect PRIVATE orvutil orvtest_headers)
target_link_options(orvdetect PRIVATE -municode)

orv_test(orvutil_detect_usb_test SOURCES ${_dt}/DetectUsbTest.cpp LIBS orvutil TIMEOUT 120)
# The benchmark (a program, not a test): how long USB detection takes
# against each board of the test.
add_executable(orvutil_detect_usb_bench ${_dt}/DetectUsbBench.cpp)
target_link_libraries(orvutil_detect_usb_bench PRIVATE orvutil)

# The tool reads back what TestPort wrote to the shared debug log of the
# public data folder.
orv_test(orvutil_detect_serial
  COMMAND ${ORV_PYTHON} ${_dt}/detect_serial.py
  TIMEOUT 240 LOCKS orv_com21 orv_com22 orv_com23 orv_folders)
