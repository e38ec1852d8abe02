# Helpers of the headless runs' scripts (include() them).

# Copies the data folder DATA to DIR/data with the device model MODEL in its settings, which picks
# the graphics level: "iPod4,1" 0 (forward), "iPad2,1" 1 (bloom), "desktop" 2 (shadows and bloom).
function(copy_data_for_device DATA DIR MODEL)
    file(COPY ${DATA}/ DESTINATION ${DIR}/data)
    file(READ ${DIR}/data/settings.cfg settings)
    string(REGEX REPLACE "device_model = [^\n]*" "device_model = ${MODEL}" settings "${settings}")
    file(WRITE ${DIR}/data/settings.cfg "${settings}")
endfunction()

# Fails unless the LOG holds each of the further arguments, in their order.
function(expect_in_order LOG)
    set(from 0)
    foreach(expected ${ARGN})
        string(SUBSTRING "${LOG}" ${from} -1 rest)
        string(FIND "${rest}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "missing from the log, or out of order: ${expected}\n${LOG}")
        endif()
        math(EXPR from "${from} + ${at}")
    endforeach()
endfunction()

# Fails when the LOG holds any of the further arguments.
function(expect_none LOG)
    foreach(unexpected ${ARGN})
        string(FIND "${LOG}" "${unexpected}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "the log says: ${unexpected}\n${LOG}")
        endif()
    endforeach()
endfunction()

# Runs pexaro headless in WORK over the fresh user folder WORK/user with the further arguments, at
# most TIMEOUT seconds; its log goes to WORK/log.txt and into the variable OUT. Fails when it fails.
# With VIDEO_DRIVER set in the caller (x11 under xvfb-run), SDL uses that driver instead.
function(run_pexaro OUT WORK TIMEOUT)
    file(MAKE_DIRECTORY ${WORK}/user)
    set(ENV{XDG_DATA_HOME} ${WORK}/user)
    if(NOT VIDEO_DRIVER)
        set(VIDEO_DRIVER offscreen)
    endif()
    set(ENV{SDL_VIDEODRIVER} ${VIDEO_DRIVER})
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT ${TIMEOUT})
    file(WRITE ${WORK}/log.txt "${out}")
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "pexaro exited with ${code}\n${out}\n${err}")
    endif()
    set(${OUT} "${out}" PARENT_SCOPE)
endfunction()

# Sets OUT to one line per further argument (a file that must exist): its name and SHA-256, the
# state two repeated runs must share.
function(hash_files OUT)
    set(state)
    foreach(file ${ARGN})
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "the run left no ${file}")
        endif()
        file(SHA256 ${file} digest)
        get_filename_component(name ${file} NAME)
        string(APPEND state "  ${name} ${digest}\n")
    endforeach()
    set(${OUT} "${state}" PARENT_SCOPE)
endfunction()

# Writes the progress of a player who got as far as the further arguments say (pexaro_seed_progress:
# features=BITS, coins=N, corn=N, vehicle=ID) into the fresh user folder WORK/user, for a run of
# pexaro over the data folder DATA.
function(seed_progress WORK SEED DATA)
    file(MAKE_DIRECTORY ${WORK}/user)
    set(ENV{XDG_DATA_HOME} ${WORK}/user)
    execute_process(COMMAND ${SEED} ${DATA} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "pexaro_seed_progress exited with ${code}\n${out}\n${err}")
    endif()
endfunction()

# Reads the progress that pexaro left in WORK/user back as pexaro does (pexaro_seed_progress --read
# over the data folder DATA) and sets OUT to its printout ("coins N corn N features 0x.. current N
# cars N", then a line per car). Fails when there is none that passes its check.
function(read_progress OUT WORK SEED DATA)
    set(ENV{XDG_DATA_HOME} ${WORK}/user)
    execute_process(COMMAND ${SEED} ${DATA} --read OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "the progress in ${WORK}/user cannot be read back (${code})\n${out}\n${err}")
    endif()
    set(${OUT} "${out}" PARENT_SCOPE)
endfunction()

# Fails unless the runs WORK/run1 and WORK/run2 left the same state (each run's state.txt: its
# figures and the hash_files lines of what it wrote): a run depends on its input alone.
function(compare_runs WORK)
    foreach(run 1 2)
        if(NOT EXISTS ${WORK}/run${run}/state.txt)
            message(FATAL_ERROR "run ${run} left no state (${WORK}/run${run})")
        endif()
        file(READ ${WORK}/run${run}/state.txt state${run})
    endforeach()
    if(NOT state1 STREQUAL state2)
        message(FATAL_ERROR "the two runs differ (${WORK}/run1, ${WORK}/run2)\nfirst:\n${state1}second:\n${state2}")
    endif()
    message(STATUS "both runs left:\n${state1}")
endfunction()
