# Linear half of the bar-code engine: encoders (pure) and the metafile frame,
# the draw tool BCDRAW.EXE, the benchmark and the tests.
set(_bc1d ${CMAKE_CURRENT_SOURCE_DIR})
add_library(orvbarcode1d STATIC
    ${_bc1d}/Barcode1D.cpp ${_bc1d}/Barcode1DTables.cpp ${_bc1d}/Ean.cpp
    ${_bc1d}/Code39.cpp ${_bc1d}/Code128.cpp ${_bc1d}/Postal.cpp)
target_include_directories(orvbarcode1d PUBLIC ${_bc1d})
target_link_libraries(orvbarcode1d PUBLIC gdi32 orvbarcodedirect PRIVATE orvcore)

# The draw tool: every tools/BcDrawKinds*.cpp registers its kinds. The other
# half adds its file there and links its library to orv_bcdraw.
file(GLOB _bcdraw_kinds CONFIGURE_DEPENDS ${_bc1d}/tools/BcDrawKinds*.cpp)
add_executable(orv_bcdraw ${_bc1d}/tools/BcDraw.cpp ${_bcdraw_kinds})
target_link_libraries(orv_bcdraw PRIVATE orvbarcode1d orvcore)
target_link_options(orv_bcdraw PRIVATE -municode)
orv_module(orv_bcdraw FILE BCDRAW.EXE DESC "Bar-code draw tool" TOOL)

add_executable(orv_bc1dbench ${_bc1d}/tools/Barcode1DBench.cpp)
target_link_libraries(orv_bc1dbench PRIVATE orvbarcode1d orvcore)
orv_module(orv_bc1dbench FILE BC1DBENCH.EXE DESC "Linear bar-code benchmark" TOOL)

orv_test(orv_barcode1d_test
    SOURCES ${_bc1d}/tests/Barcode1DEncodeTest.cpp ${_bc1d}/tests/Barcode1DDrawTest.cpp
    LIBS orvbarcode1d orvcore TIMEOUT 120)

orv_test(orv_barcode1d_zint
    COMMAND ${ORV_PYTHON} ${_bc1d}/tests/bc1d_zint.py TIMEOUT 300)
orv_test(orv_barcode1d_decode
    COMMAND ${ORV_PYTHON} ${_bc1d}/tests/bc1d_decode.py TIMEOUT 600)
