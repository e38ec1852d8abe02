# The first story track driven by replayed input (race_drive.txt) at graphics level 0 and 10 frames a
# second: the first screens, a run until the tank is empty, the chest panel and the result panel, the
# farm and back, a second run beside the first one's ghost, with screenshots in WORK/run<RUN>.
# With RUN set, one run over a fresh user folder, checked against its own log; the program logs one
# line at the end of each run and one when a ghost loads. With COMPARE set, the two runs' state must
# agree (the saved configuration, the ghost's replay, the race's screenshots and the last frame): a
# run depends on its input alone.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch folder), INPUT (replay file), and
# RUN (1, 2) or COMPARE.
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
set(frames 792)
# The first track's gates stand 25 m from either end of its 800 m.
set(track_length 750)
set(screenshots race_ready race_jump race_out_of_fuel chest chest_reward results garage_after_chest
                farm_reward_staged farm_after_reward race_restarted race_ghost last-frame)

if(COMPARE)
    compare_runs(${WORK})
    return()
endif()

set(dir ${WORK}/run${RUN})
file(REMOVE_RECURSE ${dir})
copy_data_for_device(${DATA} ${dir} "iPod4,1")
run_pexaro(out ${dir} 540 ${PEXARO} --data ${dir}/data --frames ${frames} --fixed-dt 0.1 --input ${INPUT}
           --screenshot ${dir}/last-frame.png)
# The copy of the data folder is not needed any more.
file(REMOVE_RECURSE ${dir}/data)

# In this order: the race, its end, the ghost saved by the new best, the second race beside it.
expect_in_order("${out}"
    "detail 0, forward.pipeline"
    "State ruxgame: enter from menu"
    "Race: story race"
    "Race: no ghost (replay_0_0.rpl is missing or not a valid replay)"
    "Screenshot written: race_jump.png"
    "Race: track 0 ended by an empty tank at "
    "Screenshot written: chest_reward.png"
    "Race: ghost loaded from replay_0_0.rpl ("
    "Screenshot written: results.png"
    "State ruxgame: leave to menu"
    "Screenshot written: farm_reward_staged.png"
    "Screenshot written: farm_after_reward.png"
    "State ruxgame: enter from menu"
    "Race: ghost loaded from replay_0_0.rpl ("
    "Screenshot written: race_ghost.png")
expect_none("${out}" "crashed at" "cannot be loaded")

string(REGEX MATCH
       "Race: track 0 ended by an empty tank at ([0-9.]+) m \\(stored best ([0-9.]+) m\\), fuel ([0-9.-]+), ([0-9]+) coins in the run; the player holds ([0-9]+) coins"
       end "${out}")
if(NOT end)
    message(FATAL_ERROR "run ${RUN}: the end of the first race is not logged as expected\n${out}")
endif()
set(distance ${CMAKE_MATCH_1})
set(best ${CMAKE_MATCH_2})
set(fuel ${CMAKE_MATCH_3})
set(run_coins ${CMAKE_MATCH_4})
set(held_coins ${CMAKE_MATCH_5})
string(REGEX MATCH "Race: ghost loaded from replay_0_0.rpl \\(([0-9]+) frames\\)" ghost "${out}")
set(ghost_frames ${CMAKE_MATCH_1})

# A fresh player's first run is the best of the track, stored as driven.
if(NOT distance STREQUAL best)
    message(FATAL_ERROR "run ${RUN}: drove ${distance} m but the stored best is ${best} m")
endif()
# Within the track, and past the first jump (at about 280 m): a tank lasts 25 s of gas at up to
# 20 m/s, so a run that stops short of 300 m stalled or crashed.
if(distance LESS 300 OR distance GREATER ${track_length})
    message(FATAL_ERROR "run ${RUN}: ${distance} m is not between 300 m and the finish at ${track_length} m")
endif()
if(NOT fuel STREQUAL "0.0")
    message(FATAL_ERROR "run ${RUN}: the run ended by an empty tank with fuel ${fuel}")
endif()
# A new player holds nothing, and a chest pays only on OPEN, after this line: the coins held are the
# coins picked up.
if(NOT held_coins EQUAL run_coins OR run_coins EQUAL 0)
    message(FATAL_ERROR "run ${RUN}: the run counted ${run_coins} coins, the player holds ${held_coins}")
endif()
# One pose every 0.1 s of the run; a car below 20 m/s needs at least distance / 20 seconds.
string(REGEX REPLACE "\\..*" "" whole_metres "${distance}")
math(EXPR least_frames "${whole_metres} / 2")
if(ghost_frames LESS least_frames OR ghost_frames GREATER 1800)
    message(FATAL_ERROR "run ${RUN}: the ghost of a ${distance} m run has ${ghost_frames} frames")
endif()

set(state "  end: ${distance} m, ${run_coins} coins, ghost ${ghost_frames} frames\n")
set(files ${dir}/user/pexaro/config.dat ${dir}/user/pexaro/config.datB ${dir}/user/pexaro/replay_0_0.rpl)
foreach(screenshot ${screenshots})
    list(APPEND files ${dir}/${screenshot}.png)
endforeach()
hash_files(hashes ${files})
string(APPEND state "${hashes}")
file(WRITE ${dir}/state.txt "${state}")
message(STATUS "run ${RUN}: ${distance} m, ${run_coins} coins, ghost of ${ghost_frames} frames; screenshots in ${dir}")
