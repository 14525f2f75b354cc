# Printer command stream and printer model table.
set(_ps ${CMAKE_CURRENT_SOURCE_DIR})
add_library(orvwin_printstream STATIC ${_ps}/Convert2.cpp ${_ps}/PrintBitmap.cpp)
target_include_directories(orvwin_printstream PUBLIC ${_ps})
target_link_libraries(orvwin_printstream PUBLIC orvutil gdi32 user32)

orv_gtest(orvwin_printstream_test
  SOURCES ${_ps}/tests/PrintStreamTest.cpp ${_ps}/tests/PrinterModelTableTest.cpp
  LIBS orvwin_printstream TIMEOUT 120)

# Random labels: a Windows program converts them, the simulator's decoder
# reads every stream back on the host.
set(_cases ${ORV_BIN}/printstream-cases)
orv_gtest(orvwin_printstream_cases
  SOURCES ${_ps}/tests/PrintStreamCases.cpp
  LIBS orvwin_printstream TIMEOUT 300
  PROPS FIXTURES_SETUP printstream_cases)
set(_parts 8)
math(EXPR _last "${_parts} - 1")
foreach(i RANGE ${_last})
  orv_host_test(printstream_roundtrip_${i}
    COMMAND ${ORV_PYTHON} ${CMAKE_SOURCE_DIR}/tools/printersim/tests/roundtrip.py
            ${_cases} ${i} ${_parts}
    TIMEOUT 300
    PROPS FIXTURES_REQUIRED printstream_cases)
endforeach()

add_executable(printstream_bench ${_ps}/tests/PrintStreamBench.cpp)
target_link_libraries(printstream_bench PRIVATE orvwin_printstream)
