# Runs a developer tool in a folder that holds an engine's dialogue log and fails unless the
# tool ends well and leaves the log as it was: the log belongs to the engine binary alone.
# Arguments: -DTOOL=<binary> -DARGS=<arguments, ";"-separated> -DWORK=<dir>
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(log "Console: \nxboard\nEngine: \nan earlier dialogue of the engine\n")
file(WRITE "${WORK}/tovikcom.log" "${log}")
file(WRITE "${WORK}/start.epd" "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;D1 20 ;D2 400\n")
execute_process(COMMAND "${TOOL}" ${ARGS} WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE result OUTPUT_QUIET TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed: ${result}")
endif()
file(READ "${WORK}/tovikcom.log" after)
if(NOT after STREQUAL log)
  message(FATAL_ERROR "${TOOL} changed tovikcom.log:\n${after}")
endif()
