# Two-dimensional half of the bar-code engine: PDF417, Data Matrix, MaxiCode.
# Barcode2DTables.h is generated from the bar-code lookup CSV files by
# Barcode2DTablesGen.py and checked in, so the build does not need them.
set(_bc2d ${CMAKE_CURRENT_SOURCE_DIR})
add_library(orvbarcode2d STATIC
    ${_bc2d}/Barcode2D.cpp ${_bc2d}/Barcode2DCore.cpp ${_bc2d}/Barcode2DDirect.cpp
    ${_bc2d}/Pdf417Encoder.cpp ${_bc2d}/Pdf417Render.cpp
    ${_bc2d}/DataMatrixEncoder.cpp ${_bc2d}/DataMatrixRender.cpp
    ${_bc2d}/MaxiCodeEncoder.cpp ${_bc2d}/MaxiCodeRender.cpp)
target_include_directories(orvbarcode2d PUBLIC ${_bc2d})
target_link_libraries(orvbarcode2d PUBLIC gdi32 orvbarcodedirect PRIVATE orvcore)

# The draw tool (BCDRAW.EXE) picks up tools/BcDrawKinds2D.cpp; it needs this library.
if(TARGET orv_bcdraw)
  target_link_libraries(orv_bcdraw PRIVATE orvbarcode2d)
endif()

add_executable(orv_bc2dbench ${_bc2d}/tools/Barcode2DBench.cpp)
target_link_libraries(orv_bc2dbench PRIVATE orvbarcode2d orvcore)
orv_module(orv_bc2dbench FILE BC2DBENCH.EXE DESC "Two-dimensional bar-code benchmark" TOOL)

orv_test(orv_barcode2d_test
    SOURCES ${_bc2d}/tests/Barcode2DEncodeTest.cpp ${_bc2d}/tests/Barcode2DFrameTest.cpp
    LIBS orvbarcode2d orvcore TIMEOUT 120)

orv_test(orv_barcode2d_zint
    COMMAND ${ORV_PYTHON} ${_bc2d}/tests/bc2d_zint.py TIMEOUT 300)
orv_test(orv_barcode2d_decode
    COMMAND ${ORV_PYTHON} ${_bc2d}/tests/bc2d_decode.py TIMEOUT 600)
orv_test(orv_barcode2d_tables
    COMMAND ${ORV_PYTHON} ${_bc2d}/tests/bc2d_tables.py TIMEOUT 60)
