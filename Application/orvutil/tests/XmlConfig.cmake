# The configuration store and the configuration values.
orv_gtest(orvutil_xmlconfig_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlConfigTest.cpp LIBS orvutil)
orv_host_test(orvutil_xmlconfig_python_reader
    COMMAND ${ORV_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/xml_readback.py TIMEOUT 120)
