# Runs pexaro headless with replayed input and checks its log and its screenshot.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch folder), INPUT (replay file),
# XVFB (optional: the xvfb-run program, for a real X11 window instead of the offscreen driver).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/user)
set(ENV{XDG_DATA_HOME} ${WORK}/user)
set(prefix)
set(driver offscreen)
if(XVFB)
    set(prefix ${XVFB} -a -s "-screen 0 1280x800x24")
    set(driver x11)
endif()
set(ENV{SDL_VIDEODRIVER} ${driver})
execute_process(
    COMMAND ${prefix} ${PEXARO} --data ${DATA} --frames 360 --fixed-dt 0.0166667 --input ${INPUT}
            --screenshot ${WORK}/last-frame.png
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 300)
file(WRITE ${WORK}/log.txt "${out}")
if(NOT code EQUAL 0)
    message(FATAL_ERROR "pexaro exited with ${code}\n${out}\n${err}")
endif()
foreach(expected
        "SDL video driver ${driver},"
        "cocos2d: surface size: 960x640"
        "Engine: created cTaskManager"
        "Engine: created cAudioEngine"
        "State splash: enter from invalid state"
        "State menu: enter from intro"
        "Controller connected: player 0"
        "Application: entered the background"
        "Application: back in the foreground"
        "Screenshot written: ${WORK}/last-frame.png (960x640)"
        "Engine: deleted cTaskManager"
        "Application: shut down")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing from the log: ${expected}\n${out}")
    endif()
endforeach()
if(NOT EXISTS ${WORK}/last-frame.png)
    message(FATAL_ERROR "no screenshot")
endif()
message(STATUS "log: ${WORK}/log.txt, screenshot: ${WORK}/last-frame.png")
