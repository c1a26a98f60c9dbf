# `vistrel track` end to end: tests/cli/track_test.sh drives the tool on
# synthetic sequences written by make_track_sequence, whose printed true
# boxes the tool's output is checked against.
add_executable(make_track_sequence ${CMAKE_CURRENT_SOURCE_DIR}/cli/make_track_sequence.cc)
target_link_libraries(make_track_sequence PRIVATE vistrel_test_support)
target_compile_options(make_track_sequence PRIVATE ${VISTREL_WARNINGS})

if(NOT TARGET vistrel)
  return()
endif()

set(VISTREL_TRACK_CLI_CASES video images draw redetect robust usage errors help json stdin)
foreach(case ${VISTREL_TRACK_CLI_CASES})
  add_test(NAME track_cli_${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/track_test.sh ${case}
      $<TARGET_FILE:vistrel> $<TARGET_FILE:make_track_sequence>
      ${CMAKE_CURRENT_BINARY_DIR}/track_cli_work/${case})
  set_tests_properties(track_cli_${case} PROPERTIES LABELS cli TIMEOUT 120)
endforeach()
