# include_arrows: every source under src/ includes only headers of its own
# library and of the libraries its target_link_libraries names (the links
# the build wrote to subsystem_links.txt); include_arrows_check: the check
# itself, on small trees and on a copy of src/ with one bad include.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(VISTREL_CHECK_INCLUDES ${PROJECT_SOURCE_DIR}/scripts/check_includes.py)
  add_test(NAME include_arrows
    COMMAND ${Python3_EXECUTABLE} ${VISTREL_CHECK_INCLUDES} --src ${PROJECT_SOURCE_DIR}/src
            ${PROJECT_BINARY_DIR}/subsystem_links.txt)
  add_test(NAME include_arrows_check
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/layout/check_includes_test.py
            ${VISTREL_CHECK_INCLUDES} ${PROJECT_BINARY_DIR}/subsystem_links.txt
            ${PROJECT_SOURCE_DIR}/src)
  set_tests_properties(include_arrows include_arrows_check PROPERTIES LABELS layout)
else()
  message(WARNING "include_arrows tests left out: no Python 3")
endif()
