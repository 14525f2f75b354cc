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

# An entry's time-out is a hang detector, not a bound on its speed: the
# entry's time on a quiet machine as tests/rig/entry-times.txt keeps it (a
# run's CTestCostData.txt, whole seconds rounded up) times
# ORV_TIMEOUT_FACTOR, and no less than ORV_TIMEOUT_FLOOR. Beside 16 busy
# loops entries took up to 3.4 times their quiet time (the corpus readers,
# which share the cores with their designer); the floor covers
# the seconds a loaded machine's Wine takes to start a program (or a rig of
# its own), which a short entry's own time does not show. An entry not yet
# timed (added or split since the file was made) gets its TIMEOUT, else
# ORV_TIMEOUT_UNTIMED: no entry runs a minute on a quiet machine.
set(ORV_TIMEOUT_FACTOR 5)
set(ORV_TIMEOUT_FLOOR 60)
set(ORV_TIMEOUT_UNTIMED 180)
set(ORV_ENTRY_TIMES ${CMAKE_SOURCE_DIR}/tests/rig/entry-times.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORV_ENTRY_TIMES})
file(STRINGS ${ORV_ENTRY_TIMES} _orv_times REGEX "^[^ ]+ [0-9]+ [0-9.]+$")
foreach(_line ${_orv_times})
  string(REGEX MATCH "^([^ ]+) [0-9]+ ([0-9]+)" _m "${_line}")
  math(EXPR _s "${CMAKE_MATCH_2} + 1")
  set_property(GLOBAL PROPERTY ORV_ENTRY_TIME_${CMAKE_MATCH_1} ${_s})
endforeach()

# orv_entry_timeout(<name> <TIMEOUT or empty> <out variable>)
function(orv_entry_timeout name given out)
  get_property(_kept GLOBAL PROPERTY ORV_ENTRY_TIME_${name})
  if(_kept)
    math(EXPR _t "${_kept} * ${ORV_TIMEOUT_FACTOR}")
    if(_t LESS ORV_TIMEOUT_FLOOR)
      set(_t ${ORV_TIMEOUT_FLOOR})
    endif()
  elseif(given)
    set(_t ${given})
  else()
    set(_t ${ORV_TIMEOUT_UNTIMED})
  endif()
  set(${out} ${_t} PARENT_SCOPE)
endfunction()

# orv_test(<name> <what> [TIMEOUT s] [LOCKS lock...] [SETS_UP fixture...]
#          [NEEDS fixture...] [ENV VAR=value...] [PROCESSORS n] [SERIAL]
#          [OWN_RIG] [LABELS label...])
# The one way a test joins the suite. <what> is one of:
#   SOURCES file... [LIBS lib...] [ARGS arg...]
#       a GoogleTest program named <name>, built here (its main and helpers
#       are tests/common's), run with ARGS (a --gtest_filter, say);
#   PROGRAM target [ARGS arg...]
#       another test's GoogleTest program, run with ARGS;
#   COMMAND command...
#       a host check (a Python script and its arguments).
# Every test runs from the program folder. Its time-out is a hang detector,
# a few times its kept time (orv_entry_timeout above); TIMEOUT is the
# time-out of an entry not yet timed. A GoogleTest program runs under Wine in the run's rig; with
# OWN_RIG in a rig of its own (a copy of the run's prefix with its own Wine
# server and display, tests/rig/in_own_rig.py), where it shares nothing with
# the other tests and needs none of the rig's locks. LOCKS are ctest resource
# locks (the README lists them); SETS_UP and NEEDS are fixtures; SERIAL runs
# the test alone (it loads the machine, or times). Host checks and own rigs see
# ORV_BIN, ORV_SOURCE, ORV_WINE and import tests/rig/orvrig.py.
function(orv_test name)
  cmake_parse_arguments(A "SERIAL;OWN_RIG" "TIMEOUT;PROGRAM;PROCESSORS"
                        "SOURCES;LIBS;ARGS;COMMAND;LOCKS;SETS_UP;NEEDS;ENV;LABELS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orv_test(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  if(A_SOURCES)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE orvtest ${A_LIBS})
    set(A_PROGRAM ${name})
  endif()
  set(_host_env "ORV_BIN=${ORV_BIN}" "ORV_SOURCE=${CMAKE_SOURCE_DIR}"
      "ORV_WINE=${CMAKE_SOURCE_DIR}/tests/rig/wine-run.sh" "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/rig")
  set(_env ${A_ENV})
  if(A_PROGRAM AND A_OWN_RIG)
    set(_command ${ORV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/rig/in_own_rig.py $<TARGET_FILE:${A_PROGRAM}> ${A_ARGS})
    set(_env ${_host_env} ${A_ENV})
  elseif(A_PROGRAM)
    # A target as the command runs through the build's emulator (Wine).
    set(_command ${A_PROGRAM} ${A_ARGS})
  elseif(A_COMMAND)
    set(_command ${A_COMMAND})
    set(_env ${_host_env} ${A_ENV})
  else()
    message(FATAL_ERROR "orv_test(${name}): SOURCES, PROGRAM or COMMAND needed")
  endif()
  orv_entry_timeout(${name} "${A_TIMEOUT}" _timeout)
  add_test(NAME ${name} COMMAND ${_command} WORKING_DIRECTORY ${ORV_BIN})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${_timeout})
  foreach(_p LABELS:LABELS LOCKS:RESOURCE_LOCK SETS_UP:FIXTURES_SETUP NEEDS:FIXTURES_REQUIRED
             PROCESSORS:PROCESSORS)
    string(REPLACE ":" ";" _p ${_p})
    list(GET _p 0 _key)
    list(GET _p 1 _property)
    if(A_${_key})
      set_tests_properties(${name} PROPERTIES ${_property} "${A_${_key}}")
    endif()
  endforeach()
  if(_env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
  endif()
  if(A_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
