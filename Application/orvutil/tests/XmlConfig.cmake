# The configuration store and the configuration values.
# Its refusals go to the shared error log: the shared-folders lock.
orv_test(orvutil_xmlconfig_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlConfigTest.cpp LIBS orvutil
         LOCKS orv_folders)
orv_test(orvutil_xmlconfig_python_reader
    COMMAND ${ORV_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/xml_readback.py TIMEOUT 120)
orv_test(orvutil_config_values_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigValuesTest.cpp LIBS orvutil)
# The default configuration file and the registry are the prefix's own.
orv_test(orvutil_config_default_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigDefaultFileTest.cpp LIBS orvutil
         LOCKS orv_folders orv_registry)
