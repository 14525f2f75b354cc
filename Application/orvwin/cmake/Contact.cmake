# The contact record behind a label's address and the address text conversion.
set(_contact_dir ${CMAKE_CURRENT_LIST_DIR}/..)
add_library(orvwin_contact STATIC ${_contact_dir}/Data.cpp ${_contact_dir}/Addrcvt.cpp)
target_include_directories(orvwin_contact PUBLIC ${_contact_dir})
target_link_libraries(orvwin_contact PUBLIC orvutil ole32 uuid user32)

orv_gtest(orvwin_contact_record_test
  SOURCES ${_contact_dir}/tests/ContactRecordTest.cpp
  LIBS orvwin_contact TIMEOUT 120)
orv_gtest(orvwin_address_convert_test
  SOURCES ${_contact_dir}/tests/AddressConvertTest.cpp
  LIBS orvwin_contact advapi32
  PROPS RESOURCE_LOCK orv_registry)

# Writes and reads the stream "Data" in compound files for the host check,
# which decodes and builds streams with olefile and struct.
add_executable(contact_stream_tool ${_contact_dir}/tests/ContactStreamTool.cpp)
target_link_libraries(contact_stream_tool PRIVATE orvwin_contact)
target_link_options(contact_stream_tool PRIVATE -municode)
orv_host_test(orvwin_contact_stream_host
  COMMAND ${ORV_PYTHON} ${_contact_dir}/tests/contact_stream_check.py
  TIMEOUT 120)
