# The procedural hand scenes that the gesture model is trained and tested on
# (vistrel_hand_scenes): included from here and from tests/, whichever comes
# first defines it. Floating-point contraction is off so that a seed gives
# the same pixels on every machine.
if(TARGET vistrel_hand_scenes)
  return()
endif()

add_library(vistrel_hand_scenes STATIC ${CMAKE_CURRENT_LIST_DIR}/hand_scene.cc)
target_include_directories(vistrel_hand_scenes PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_options(vistrel_hand_scenes PRIVATE ${VISTREL_WARNINGS} -ffp-contract=off)
