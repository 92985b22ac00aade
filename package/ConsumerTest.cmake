# Installs the build in BUILD_DIR into WORK_DIR/prefix, configures and builds
# the project in CONSUMER_DIR against it, and runs the program: on the
# example map and labels, and on the same map as a SOM_PAK codebook, it must
# write the map file GOLDEN; on a malformed codebook it must fail with status
# 1, a message naming the file and no map file.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -D CMAKE_CXX_COMPILER=${CXX} -D CMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
set(consumer ${WORK_DIR}/build/tessel_consumer)

foreach(map ${EXAMPLES}/map.wts ${TESTDATA}/colours.cod)
  file(REMOVE ${WORK_DIR}/example.map)
  run(${consumer} ${map} ${EXAMPLES}/labels.dat ${WORK_DIR}/example.map)
  run(${CMAKE_COMMAND} -E compare_files ${GOLDEN} ${WORK_DIR}/example.map)
endforeach()

set(malformed ${TESTDATA}/malformed.cod)
execute_process(COMMAND ${consumer} ${malformed} ${EXAMPLES}/labels.dat ${WORK_DIR}/bad.map
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "a malformed map ended with status ${status}, not 1:\n${out}${err}")
endif()
string(FIND "${err}" "tessel_consumer: ${malformed}" at)
if(NOT at EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "a malformed map printed\n[${out}]\nand\n[${err}]\nnot a message naming ${malformed}")
endif()
if(EXISTS ${WORK_DIR}/bad.map)
  message(FATAL_ERROR "a malformed map left a map file behind")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
