# Installs the build tree into a fresh prefix, builds the consumer project
# against it and runs the consumer. Run with cmake -P and:
#   BUILD_DIR   the configured and built library tree
#   SOURCE_DIR  this folder
#   WORK_DIR    scratch folder (emptied first)
#   GENERATOR   CMake generator for the consumer
#   CXX         C++ compiler
#   VERSION     the project's version, which the package and the .pc must give
#   CXX_FLAGS, LINKER_FLAGS (optional) extra flags, e.g. the sanitizers of the library
#   PKG_CONFIG  (optional) pkg-config; then the consumer is also built from
#               the flags the installed vistrel_clientvision.pc gives
#   JARS_DIR    (optional) where under the prefix the Java jars must be: the
#               classes (manifest with VERSION) and their sources
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR CXX VERSION)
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

# Unpacks an installed jar into WORK_DIR/jars and checks that it holds member.
function(unpack_jar archive member)
  set(unpacked ${WORK_DIR}/jars)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  if(NOT EXISTS ${archive})
    message(FATAL_ERROR "install: ${archive} missing")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive}
    WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${unpacked}/${member})
    message(FATAL_ERROR "install: ${archive} does not hold ${member} (${rc})")
  endif()
endfunction()

if(DEFINED JARS_DIR AND JARS_DIR)
  set(scanner com/quarnel/android/vistrel/camera/BarcodeScanner)
  unpack_jar(${prefix}/${JARS_DIR}/vistrel_clientvision-sources.jar ${scanner}.java)
  unpack_jar(${prefix}/${JARS_DIR}/vistrel_clientvision.jar ${scanner}.class)
  file(STRINGS ${WORK_DIR}/jars/META-INF/MANIFEST.MF version_line
    REGEX "^Implementation-Version: ")
  if(NOT version_line STREQUAL "Implementation-Version: ${VERSION}")
    message(FATAL_ERROR "install: the jar's manifest gives \"${version_line}\", expected ${VERSION}")
  endif()
endif()

run("configure consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
    -DVISTREL_EXPECTED_VERSION=${VERSION}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("build consumer" ${CMAKE_COMMAND} --build ${consumer_build})
run("run consumer" ${consumer_build}/vistrel_consumer)

if(DEFINED PKG_CONFIG AND PKG_CONFIG)
  file(GLOB_RECURSE pc_file ${prefix}/vistrel_clientvision.pc)
  if(NOT pc_file)
    message(FATAL_ERROR "install: no vistrel_clientvision.pc under ${prefix}")
  endif()
  get_filename_component(pc_dir ${pc_file} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  execute_process(COMMAND ${PKG_CONFIG} --modversion vistrel_clientvision
    OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config: version \"${pc_version}\" (${rc}), expected ${VERSION}")
  endif()
  foreach(what cflags libs)
    execute_process(COMMAND ${PKG_CONFIG} --${what} vistrel_clientvision
      OUTPUT_VARIABLE pc_${what} OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "pkg-config --${what} failed (${rc})")
    endif()
    separate_arguments(pc_${what} UNIX_COMMAND "${pc_${what}}")
  endforeach()
  separate_arguments(extra_cxx UNIX_COMMAND "${CXX_FLAGS}")
  separate_arguments(extra_ld UNIX_COMMAND "${LINKER_FLAGS}")
  string(REGEX REPLACE "^-L" "" pc_libdir "${pc_libs}")
  list(GET pc_libdir 0 pc_libdir)
  run("build consumer with pkg-config" ${CXX} -std=c++17 ${extra_cxx} ${pc_cflags}
      ${SOURCE_DIR}/main.cc -o ${WORK_DIR}/vistrel_consumer_pc ${extra_ld} ${pc_libs}
      -Wl,-rpath,${pc_libdir})
  run("run consumer built with pkg-config" ${WORK_DIR}/vistrel_consumer_pc)
endif()
