# install_consumer: installs this build into a prefix inside the build tree,
# then builds and runs tests/consumer against the installed package.
set(VISTREL_CONSUMER_FLAGS "")
if(VISTREL_SANITIZE)
  set(VISTREL_CONSUMER_FLAGS "-fsanitize=address,undefined")
endif()
find_program(VISTREL_PKG_CONFIG pkg-config)
set(VISTREL_CONSUMER_JARS "")
if(VISTREL_BUILD_JAVA)
  set(VISTREL_CONSUMER_JARS ${CMAKE_INSTALL_DATADIR}/java)
endif()
add_test(NAME install_consumer
  COMMAND ${CMAKE_COMMAND}
          -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/consumer
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_consumer
          -DGENERATOR=${CMAKE_GENERATOR}
          -DCXX=${CMAKE_CXX_COMPILER}
          -DCXX_FLAGS=${VISTREL_CONSUMER_FLAGS}
          -DLINKER_FLAGS=${VISTREL_CONSUMER_FLAGS}
          -DPKG_CONFIG=${VISTREL_PKG_CONFIG}
          -DVERSION=${PROJECT_VERSION}
          -DJARS_DIR=${VISTREL_CONSUMER_JARS}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/run.cmake)
set_tests_properties(install_consumer PROPERTIES LABELS install TIMEOUT 600)

# exported_symbols: the shared library's dynamic symbol table is exactly the
# interface src/interface.txt lists (the JNI entry points and the native
# programming interface), nothing missing and nothing else.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND CMAKE_NM)
  add_test(NAME exported_symbols
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/exports/check_exports.py
            ${CMAKE_NM} $<TARGET_FILE:vistrel_clientvision> ${PROJECT_SOURCE_DIR}/src/interface.txt)
  set_tests_properties(exported_symbols PROPERTIES LABELS exports)
else()
  message(WARNING "exported_symbols test left out: no Python 3 or no nm")
endif()
