# The gesture suites render their hands with the training tool's scenes.
include(${PROJECT_SOURCE_DIR}/tools/gesture_train/libraries.cmake)
target_link_libraries(vistrel_tests PRIVATE vistrel_hand_scenes)
