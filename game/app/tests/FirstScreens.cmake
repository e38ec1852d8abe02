# Runs pexaro headless through its first screens by replayed input (first_screens.txt), which writes
# a screenshot of each screen into WORK; the pixels are checked by pexaro_first_screens_check.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch folder), INPUT (replay file).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/user)
set(ENV{XDG_DATA_HOME} ${WORK}/user)
set(ENV{SDL_VIDEODRIVER} offscreen)
execute_process(
    COMMAND ${PEXARO} --data ${DATA} --frames 810 --fixed-dt 0.0166667 --input ${INPUT}
    WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 600)
file(WRITE ${WORK}/log.txt "${out}")
if(NOT code EQUAL 0)
    message(FATAL_ERROR "pexaro exited with ${code}\n${out}\n${err}")
endif()
# The states in their order, each screen written.
set(from 0)
foreach(expected
        "State splash: enter from invalid state"
        "Screenshot written: splash.png"
        "State intro: enter from splash"
        "Screenshot written: intro.png"
        "State menu: enter from intro"
        "Screenshot written: mainmenu.png"
        "Screenshot written: garage.png"
        "Screenshot written: mapselect.png"
        "State ruxgame: enter from menu"
        "Race: story race"
        "Screenshot written: race.png")
    string(SUBSTRING "${out}" ${from} -1 rest)
    string(FIND "${rest}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing from the log, or out of order: ${expected}\n${out}")
    endif()
    math(EXPR from "${from} + ${at}")
endforeach()
foreach(unexpected "Splash: no game package" "cannot be loaded")
    string(FIND "${out}" "${unexpected}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the log says: ${unexpected}\n${out}")
    endif()
endforeach()
message(STATUS "log and screenshots: ${WORK}")
