# The parts of the vistrel tool that other programs reuse, as static
# libraries: vistrel_imageio (image files in and out, .y4m video in, the
# frame sequences of the video commands; the
# benchmarks and the tests use it too) and vistrel_cli (output escaping,
# the JSON lines, point marks, tracking drawings, the command table).
# Included from here, bench/ and tests/, whichever comes first defines them.
if(TARGET vistrel_imageio)
  return()
endif()

find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

add_library(vistrel_imageio STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frame_source.cc
  ${CMAKE_CURRENT_LIST_DIR}/image_io.cc
  ${CMAKE_CURRENT_LIST_DIR}/output_files.cc
  ${CMAKE_CURRENT_LIST_DIR}/y4m_reader.cc)
target_include_directories(vistrel_imageio PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vistrel_imageio PUBLIC PNG::PNG JPEG::JPEG)
target_compile_options(vistrel_imageio PRIVATE ${VISTREL_WARNINGS})

add_library(vistrel_cli STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command.cc
  ${CMAKE_CURRENT_LIST_DIR}/json_writer.cc
  ${CMAKE_CURRENT_LIST_DIR}/point_marks.cc
  ${CMAKE_CURRENT_LIST_DIR}/track_drawing.cc
  ${CMAKE_CURRENT_LIST_DIR}/text_escape.cc)
target_include_directories(vistrel_cli PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vistrel_cli PUBLIC vistrel_core vistrel_imageio)
target_compile_options(vistrel_cli PRIVATE ${VISTREL_WARNINGS})
