# Runs one program with --help and with --version, as packaging tools do, on a machine without
# a display: both answer on standard output with exit code 0, name the program and its version,
# and start nothing (no data folder is made).
#   cmake -DPROGRAM=path -DNAME=rtu-cli -DVERSION=x.y.z -DWORK=folder -P HelpAndVersion.cmake

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime)
set(data_dir ${WORK}/data)

function(run_program option out_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            QT_QPA_PLATFORM=xcb RTU_DATA_DIR=${data_dir} XDG_RUNTIME_DIR=${WORK}/runtime
            ${PROGRAM} ${option}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 60)
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "${NAME} ${option}: exit ${result}\n${out}${err}")
  endif()
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "${NAME} ${option} wrote to standard error:\n${err}")
  endif()
  if(EXISTS ${data_dir})
    message(FATAL_ERROR "${NAME} ${option} made its data folder: it started")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

run_program(--version version_out)
string(REGEX REPLACE "\n.*" "" first_line "${version_out}")
if(NOT first_line STREQUAL "${NAME} ${VERSION}")
  message(FATAL_ERROR "${NAME} --version: first line \"${first_line}\", want \"${NAME} ${VERSION}\"")
endif()

run_program(--help help_out)
foreach(expected "usage: ${NAME}" "--help" "--version")
  string(FIND "${help_out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${NAME} --help does not show \"${expected}\":\n${help_out}")
  endif()
endforeach()
