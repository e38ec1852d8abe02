# Runs pexaro twice headless with the same replayed input at a fixed frame time, each over a fresh
# user folder, and fails unless both leave the same configuration and the same last frame: replays
# and ghost cars rely on a run being repeatable.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch folder), INPUT (replay file).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
foreach(run 1 2)
    set(shot ${WORK}/run${run}/last-frame.png)
    run_pexaro(out ${WORK}/run${run} 300
        ${PEXARO} --data ${DATA} --frames 360 --fixed-dt 0.0166667 --input ${INPUT} --screenshot ${shot})
    hash_files(state${run} ${WORK}/run${run}/user/pexaro/config.dat ${WORK}/run${run}/user/pexaro/config.datB ${shot})
endforeach()
if(NOT state1 STREQUAL state2)
    message(FATAL_ERROR "the two runs differ (${WORK}/run1, ${WORK}/run2)\nfirst:\n${state1}second:\n${state2}")
endif()
message(STATUS "both runs left:\n${state1}")
