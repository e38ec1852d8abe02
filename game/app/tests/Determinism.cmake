# Runs pexaro twice headless with the same replayed input at a fixed frame time, each over a fresh
# user folder, and fails unless both leave the same configuration and the same last frame: replays
# and ghost cars rely on a run being repeatable.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch folder), INPUT (replay file).
file(REMOVE_RECURSE ${WORK})
set(ENV{SDL_VIDEODRIVER} offscreen)
foreach(run 1 2)
    set(user ${WORK}/run${run}/user)
    file(MAKE_DIRECTORY ${user})
    set(ENV{XDG_DATA_HOME} ${user})
    set(shot ${WORK}/run${run}/last-frame.png)
    execute_process(
        COMMAND ${PEXARO} --data ${DATA} --frames 360 --fixed-dt 0.0166667 --input ${INPUT} --screenshot ${shot}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 300)
    file(WRITE ${WORK}/run${run}/log.txt "${out}")
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "run ${run}: pexaro exited with ${code}\n${out}\n${err}")
    endif()
    set(state)
    foreach(file ${user}/pexaro/config.dat ${user}/pexaro/config.datB ${shot})
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "run ${run} left no ${file}\n${out}")
        endif()
        file(SHA256 ${file} digest)
        get_filename_component(name ${file} NAME)
        string(APPEND state "  ${name} ${digest}\n")
    endforeach()
    set(state${run} "${state}")
endforeach()
if(NOT state1 STREQUAL state2)
    message(FATAL_ERROR "the two runs differ (${WORK}/run1, ${WORK}/run2)\nfirst:\n${state1}second:\n${state2}")
endif()
message(STATUS "both runs left:\n${state1}")
