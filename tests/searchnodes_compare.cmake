# Runs the search node-count tool twice, each time as a fresh process in an empty directory,
# and fails unless both runs print the same lines and those lines equal the pinned signature.
# Arguments: -DTOOL=<searchnodes binary> -DGOLDEN=<file with the expected lines> -DWORK=<dir>
foreach(run 1 2)
  set(runDir "${WORK}/run${run}")
  file(REMOVE_RECURSE "${runDir}")
  file(MAKE_DIRECTORY "${runDir}")
  execute_process(COMMAND "${TOOL}" WORKING_DIRECTORY "${runDir}"
                  OUTPUT_VARIABLE output${run} RESULT_VARIABLE result${run} TIMEOUT 120)
  if(NOT result${run} EQUAL 0)
    message(FATAL_ERROR "searchnodes run ${run} failed: ${result${run}}")
  endif()
endforeach()
if(NOT output1 STREQUAL output2)
  message(FATAL_ERROR "node counts differ between two fresh runs:\n${output1}\n---\n${output2}")
endif()
file(READ "${GOLDEN}" golden)
if(NOT output1 STREQUAL golden)
  message(FATAL_ERROR "node counts differ from ${GOLDEN}:\n${output1}\n--- expected ---\n${golden}")
endif()
