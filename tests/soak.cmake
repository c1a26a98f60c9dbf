# vistrel_soak: a tracker and vision gyros fed 10 000 frames each while
# targets come and go and frame sizes change; fails when the heap in use
# grows after the warm-up or stays up after the objects are gone. Its own
# program (not part of vistrel_tests, label soak, not unit). The test is
# registered in the AddressSanitizer build (VISTREL_SANITIZE=ON or address),
# where LeakSanitizer also reports every block left unreferenced;
# scripts/test.sh runs it there. Elsewhere the program is built and can be
# run by hand: bin/vistrel_soak [--frames N] [--width W --height H].
add_executable(vistrel_soak ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/support/tracking_sequence.cc)
target_include_directories(vistrel_soak PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vistrel_soak PRIVATE vistrel_core)
target_compile_options(vistrel_soak PRIVATE ${VISTREL_WARNINGS})

string(TOLOWER "${VISTREL_SANITIZE}" VISTREL_SOAK_SANITIZE)
if(VISTREL_SOAK_SANITIZE MATCHES "^(address|on|yes|true|y|1)$")
  add_test(NAME soak COMMAND vistrel_soak)
  set_tests_properties(soak PROPERTIES LABELS soak TIMEOUT 900
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endif()
