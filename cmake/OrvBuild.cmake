# Shared build helpers of the suite.
set(ORV_VERSION "6.9.1.386" CACHE STRING "Version stamped into every module")
set(ORV_PYTHON /usr/bin/python3)
set(ORV_BIN ${CMAKE_BINARY_DIR}/bin)

# orv_module(target FILE <name.ext> DESC <text> [VERSION a.b.c.d] [TOOL])
# Names the output file exactly and stamps the VERSIONINFO resource. A module
# without TOOL is one the user gets: it is listed in program-files.txt of the
# build folder, which the installing step copies into the program folder; a
# TOOL (a benchmark, a test's module) stays in the build folder.
function(orv_module target)
  cmake_parse_arguments(A "TOOL" "FILE;DESC;VERSION" "" ${ARGN})
  if(NOT A_TOOL)
    set_property(GLOBAL APPEND PROPERTY ORV_PROGRAM_FILES ${A_FILE})
  endif()
  if(NOT A_VERSION)
    set(A_VERSION ${ORV_VERSION})
  endif()
  string(REPLACE "." ";" _v ${A_VERSION})
  list(GET _v 0 ORV_V1)
  list(GET _v 1 ORV_V2)
  list(GET _v 2 ORV_V3)
  list(GET _v 3 ORV_V4)
  set(ORV_FILE ${A_FILE})
  set(ORV_DESC ${A_DESC})
  get_filename_component(_ext ${A_FILE} EXT)
  string(TOUPPER "${_ext}" _ext)
  if(_ext STREQUAL ".EXE")
    set(ORV_FILETYPE VFT_APP)
  else()
    set(ORV_FILETYPE VFT_DLL)
  endif()
  get_filename_component(_base ${A_FILE} NAME_WE)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${_base} PREFIX "" SUFFIX ${_ext}
                        IMPORT_PREFIX "lib" IMPORT_SUFFIX ".a")
endfunction()

# Writes program-files.txt: the file names of every orv_module, one a line.
# Called once all modules are known.
function(orv_write_program_files)
  get_property(_files GLOBAL PROPERTY ORV_PROGRAM_FILES)
  list(SORT _files)
  list(JOIN _files "\n" _text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/program-files.txt CONTENT "${_text}\n" @ONLY)
endfunction()

# orv_def(target <file.def | folder of fragments> [LIBRARY name])
# Exports by plain names, from a library or a program. A folder holds one fragment per source module, so
# modules add their exports without touching one shared file.
function(orv_def target src)
  cmake_parse_arguments(A "" "LIBRARY" "" ${ARGN})
  if(IS_DIRECTORY ${src})
    file(GLOB _frags CONFIGURE_DEPENDS ${src}/*.def)
    list(SORT _frags)
    set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    set(_text "LIBRARY ${A_LIBRARY}\nEXPORTS\n")
    foreach(f ${_frags})
      # An export added to a fragment makes the next build configure again.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
      file(READ ${f} _t)
      string(APPEND _text "${_t}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${_out} CONTENT "${_text}" @ONLY)
    set(src ${_out})
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    # CMake hands .def files to the linker for libraries only.
    target_link_options(${target} PRIVATE ${src})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${src})
  else()
    target_sources(${target} PRIVATE ${src})
  endif()
  target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
endfunction()

# orv_gtest(name SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...] [RESOURCES ...])
# A GoogleTest program that runs under Wine from the program folder.
function(orv_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS;PROPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE orvtest ${A_LIBS})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${ORV_BIN})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
  if(A_PROPS)
    set_tests_properties(${name} PROPERTIES ${A_PROPS})
  endif()
endfunction()

# orv_host_test(name COMMAND ... [TIMEOUT s] [PROPS ...])
# A test that runs on the host (Python readers, decoders, process drivers);
# Python checks import the rig's shared module orvrig.
function(orv_host_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "COMMAND;PROPS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${A_COMMAND} WORKING_DIRECTORY ${ORV_BIN})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "ORV_BIN=${ORV_BIN};ORV_SOURCE=${CMAKE_SOURCE_DIR};ORV_WINE=${CMAKE_SOURCE_DIR}/tests/rig/wine-run.sh;PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/rig")
  if(A_PROPS)
    set_tests_properties(${name} PROPERTIES ${A_PROPS})
  endif()
endfunction()
