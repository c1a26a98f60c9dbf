# `vistrel gesture` end to end: tests/cli/gesture_test.sh writes images (and
# has the gesture training tool render its scene frames) and checks the
# printed lines, the drawings and the errors.
if(NOT TARGET vistrel OR NOT TARGET train_gesture)
  return()
endif()

set(VISTREL_GESTURE_CLI_CASES format draw usage errors help json stdin)
foreach(case ${VISTREL_GESTURE_CLI_CASES})
  add_test(NAME gesture_cli_${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/gesture_test.sh ${case}
      $<TARGET_FILE:vistrel> ${CMAKE_CURRENT_BINARY_DIR}/gesture_cli_work/${case}
      $<TARGET_FILE:train_gesture>)
  set_tests_properties(gesture_cli_${case} PROPERTIES LABELS cli TIMEOUT 120)
endforeach()
