# Runs pipsim-drive on one or more scripts in a row, each a separate run of the app, with a
# fresh data folder shared by the runs of one test.
#   -DDRIVER=path -DWORK=folder -DSCRIPTS=a.txt|b.txt [-DARGS=--headless|...]
#   [-DEXPECT_FAIL=regex]: the last script must fail with a message matching the regex.
#   [-DPREPARE=command|arg|...]: run first in WORK, to put files into the data folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data)
if(DEFINED PREPARE AND NOT PREPARE STREQUAL "")
  string(REPLACE "|" ";" prepare "${PREPARE}")
  execute_process(COMMAND ${prepare} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "preparing failed (exit ${rc}): ${out}${err}")
  endif()
endif()
string(REPLACE "|" ";" scripts "${SCRIPTS}")
string(REPLACE "|" ";" args "${ARGS}")
list(LENGTH scripts count)
set(index 0)
foreach(script ${scripts})
  math(EXPR index "${index} + 1")
  execute_process(
    COMMAND ${DRIVER} ${script} --datadir ${WORK}/data --quiet ${args}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  message("${out}${err}")
  if(DEFINED EXPECT_FAIL AND index EQUAL count)
    if(rc EQUAL 0)
      message(FATAL_ERROR "${script} passed but was meant to fail")
    endif()
    if(NOT "${err}" MATCHES "${EXPECT_FAIL}")
      message(FATAL_ERROR "${script} failed without the expected message: ${EXPECT_FAIL}")
    endif()
  elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "${script} failed (exit ${rc})")
  endif()
endforeach()
