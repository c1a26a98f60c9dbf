# Installs the build tree into a fresh prefix, builds the consumer project
# against it and runs the consumer. Run with cmake -P and:
#   BUILD_DIR   the configured and built library tree
#   SOURCE_DIR  this folder
#   WORK_DIR    scratch folder (emptied first)
#   GENERATOR   CMake generator for the consumer
#   CXX         C++ compiler
#   CXX_FLAGS, LINKER_FLAGS (optional) extra flags, e.g. the sanitizers of the library
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run.cmake: ${var} not set")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${step} failed (${rc})")
  endif()
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
if(NOT EXISTS ${prefix}/include/vistrel_clientvision/barcode/quillon.h)
  message(FATAL_ERROR "install: include/vistrel_clientvision/barcode/quillon.h missing under ${prefix}")
endif()
file(GLOB_RECURSE package_config ${prefix}/vistrel_clientvisionConfig.cmake)
if(NOT package_config)
  message(FATAL_ERROR "install: no vistrel_clientvisionConfig.cmake under ${prefix}")
endif()

run("configure consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("build consumer" ${CMAKE_COMMAND} --build ${consumer_build})
run("run consumer" ${consumer_build}/vistrel_consumer)
