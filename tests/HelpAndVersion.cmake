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
foreach(expected "Usage: ${NAME}" "--help" "--version")
  string(FIND "${help_out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${NAME} --help does not show \"${expected}\":\n${help_out}")
  endif()
endforeach()

# The manual page made from --help, as the package makes it: a synopsis of every way to call
# the program and the options as a list of their own.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is missing (scripts/setup installs it)")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          QT_QPA_PLATFORM=xcb RTU_DATA_DIR=${data_dir} XDG_RUNTIME_DIR=${WORK}/runtime
          ${HELP2MAN} --no-info --no-discard-stderr --name=test ${PROGRAM}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE page
  ERROR_VARIABLE err
  TIMEOUT 60)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "help2man ${NAME}: exit ${result}\n${err}")
endif()
string(REGEX MATCH "\n\\.SH SYNOPSIS\n(.*)\n\\.SH DESCRIPTION\n" synopsis "${page}")
string(REGEX MATCHALL "\n\\.B ${NAME}\n" calls "\n${CMAKE_MATCH_1}")
if(NOT synopsis OR NOT calls)
  message(FATAL_ERROR "the manual page of ${NAME} has no synopsis:\n${page}")
endif()
string(REGEX MATCH "\n\\.SH OPTIONS\n(.*)" options "${page}")
foreach(option "--help" "--version")
  string(REPLACE "-" "\\-" roff "${option}")
  string(FIND "${CMAKE_MATCH_1}" "\\fB${roff}\\fR" at)
  if(NOT options OR at EQUAL -1)
    message(FATAL_ERROR "the manual page of ${NAME} lists no option ${option}:\n${page}")
  endif()
endforeach()
