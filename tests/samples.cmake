# The generator of samples/ (tests/samples/make_samples.cc: the barcode
# frames and the hand image; scripts/make_samples.sh also runs
# make_track_sequence for the two clips) and the checks that the committed
# files are what it makes and give what the demo promises.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

include(${PROJECT_SOURCE_DIR}/tools/gesture_train/libraries.cmake)
include(${PROJECT_SOURCE_DIR}/tools/vistrel/libraries.cmake)
add_executable(make_samples ${CMAKE_CURRENT_SOURCE_DIR}/samples/make_samples.cc)
target_link_libraries(make_samples PRIVATE vistrel_test_support vistrel_hand_scenes vistrel_imageio)
target_compile_options(make_samples PRIVATE ${VISTREL_WARNINGS})

# The bytes depend on nothing but the seeds, the compiler's arithmetic and
# zlib, so this runs in the main build only (label samples).
add_test(NAME samples_remade
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/samples/samples_test.sh remade
    ${PROJECT_SOURCE_DIR}/samples $<TARGET_FILE_DIR:make_samples>
    ${CMAKE_CURRENT_BINARY_DIR}/samples_work/remade)
set_tests_properties(samples_remade PROPERTIES LABELS samples TIMEOUT 120)

if(NOT TARGET vistrel)
  return()
endif()
add_test(NAME samples_tool
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/samples/samples_test.sh tool
    ${PROJECT_SOURCE_DIR}/samples $<TARGET_FILE_DIR:vistrel>
    ${CMAKE_CURRENT_BINARY_DIR}/samples_work/tool)
set_tests_properties(samples_tool PROPERTIES LABELS cli TIMEOUT 120)
