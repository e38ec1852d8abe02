# Runs pexaro headless once per graphics level, with the device model that picks the level, and
# keeps a screenshot of the farm behind the title screen for each: level0.png (forward), level1.png (bloom),
# level2.png (shadows and bloom), reached through the splash and the intro by the replayed input.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch), INPUT (replay file).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
set(ENV{SDL_VIDEODRIVER} offscreen)
set(models "iPod4,1" "iPad2,1" "desktop")
set(pipelines forward.pipeline forward_bloom.pipeline forward_shadow_bloom.pipeline)
foreach(level 0 1 2)
    list(GET models ${level} model)
    list(GET pipelines ${level} pipeline)
    set(run ${WORK}/level${level})
    copy_data_for_device(${DATA} ${run} ${model})
    file(MAKE_DIRECTORY ${run}/user)
    set(ENV{XDG_DATA_HOME} ${run}/user)
    execute_process(
        COMMAND ${PEXARO} --data ${run}/data --frames 360 --fixed-dt 0.0166667 --input ${INPUT}
                --screenshot ${WORK}/level${level}.png
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 300)
    file(WRITE ${run}/log.txt "${out}")
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "pexaro exited with ${code} at level ${level}\n${out}\n${err}")
    endif()
    foreach(expected
            "detail ${level}, ${pipeline}"
            "Menu: farm on ${pipeline}, detail ${level},"
            "Screenshot written: ${WORK}/level${level}.png (960x640)")
        string(FIND "${out}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "missing from the log at level ${level}: ${expected}\n${out}")
        endif()
    endforeach()
    string(FIND "${out}" "Horde3D " rendererError)
    if(NOT rendererError EQUAL -1)
        message(FATAL_ERROR "renderer errors at level ${level}\n${out}")
    endif()
endforeach()
message(STATUS "screenshots: ${WORK}/level0.png, level1.png, level2.png")
