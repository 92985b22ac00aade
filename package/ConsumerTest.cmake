# Installs the build in BUILD_DIR into WORK_DIR/prefix, configures and builds
# the project in CONSUMER_DIR against it, runs the program on the example map
# and labels, and compares the map file it writes with GOLDEN.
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
run(${WORK_DIR}/build/tessel_consumer ${EXAMPLES}/map.wts ${EXAMPLES}/labels.dat
    ${WORK_DIR}/example.map)
run(${CMAKE_COMMAND} -E compare_files ${GOLDEN} ${WORK_DIR}/example.map)
file(REMOVE_RECURSE ${WORK_DIR})
