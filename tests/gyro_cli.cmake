# `vistrel gyro` end to end: tests/cli/gyro_test.sh writes frames of a
# smooth scene moved by known amounts and checks the printed transforms.
if(NOT TARGET vistrel)
  return()
endif()

set(VISTREL_GYRO_CLI_CASES identity shift video usage errors help json stdin refine)
foreach(case ${VISTREL_GYRO_CLI_CASES})
  add_test(NAME gyro_cli_${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/gyro_test.sh ${case}
      $<TARGET_FILE:vistrel> ${CMAKE_CURRENT_BINARY_DIR}/gyro_cli_work/${case})
  set_tests_properties(gyro_cli_${case} PROPERTIES LABELS cli TIMEOUT 120)
endforeach()
