# The vistrel tool's pieces in the unit tests, and the tool end to end.

# tests/tools/*_test.cc exercise the image reader, the output escaping, the
# point marks and the option parser; they need the tool's libraries, which
# are defined here as well when the tool itself is not built.
include(${PROJECT_SOURCE_DIR}/tools/vistrel/libraries.cmake)
find_package(ZLIB REQUIRED)
target_link_libraries(vistrel_tests PRIVATE vistrel_cli vistrel_imageio ZLIB::ZLIB)

# JPEGs whose data libjpeg only warns about, for the corrupt_jpeg case.
add_executable(make_damaged_jpeg ${CMAKE_CURRENT_SOURCE_DIR}/cli/make_damaged_jpeg.cc)
find_package(JPEG REQUIRED)
target_link_libraries(make_damaged_jpeg PRIVATE JPEG::JPEG)
target_include_directories(make_damaged_jpeg PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(make_damaged_jpeg PRIVATE ${VISTREL_WARNINGS})

if(NOT TARGET vistrel)
  return()
endif()

# Each case of tests/cli/cli_test.sh drives build/bin/vistrel on the frames
# in samples/ and compares its output exactly.
set(VISTREL_CLI_CASES samples corrupt corrupt_jpeg usage help draw time formats convert
  convert_usage stdout stdin convert_stdio json version)
# endless caps the tool's address space, which the sanitizers' shadow memory
# would not fit in.
if(NOT VISTREL_SANITIZE)
  list(APPEND VISTREL_CLI_CASES endless)
endif()
foreach(case ${VISTREL_CLI_CASES})
  add_test(NAME cli_${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/cli_test.sh ${case}
      $<TARGET_FILE:vistrel> ${PROJECT_SOURCE_DIR}/samples
      ${CMAKE_CURRENT_SOURCE_DIR}/fixtures ${CMAKE_CURRENT_BINARY_DIR}/cli_work/${case}
      $<TARGET_FILE:make_damaged_jpeg>)
  set_tests_properties(cli_${case} PROPERTIES LABELS cli TIMEOUT 60)
endforeach()
