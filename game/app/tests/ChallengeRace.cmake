# Runs pexaro headless from the first screens through the garage's challenge board into a challenge
# race on the first challenge track, holds the gas to the finish (challenge_race.txt) and checks the
# log: the race started as a challenge, ended at the finish, its time was stored as the best and
# reported to the leaderboard in the hundredths of the time the panel shows, and the run's replay
# was saved. Screenshots in WORK: the start with three stars, a star gone after the gold time, the
# result panel.
# Graphics level 0 (forward pipeline): a race frame is expensive on software GL.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch folder), INPUT (replay file),
# FRAMES (frames to run), CATALOG (the challenge tracks' catalog, for the medal times).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
copy_data_for_device(${DATA} ${WORK} "iPod4,1")
# A player who has raced and unlocked the challenge tracks: the farm's challenge board opens.
seed_progress(${WORK} ${SEED} ${WORK}/data features=0x46)
run_pexaro(out ${WORK} 600 ${PEXARO} --data ${WORK}/data --frames ${FRAMES} --fixed-dt 0.1 --input ${INPUT})
# The copy of the data folder is not needed any more.
file(REMOVE_RECURSE ${WORK}/data)

# The way there and the race's moments, in this order.
expect_in_order("${out}"
    "detail 0, forward.pipeline"
    "Screenshot written: garage.png"
    "Screenshot written: challenge_select.png"
    "State ruxgame: enter from menu"
    "Race: challenge race"
    "Screenshot written: challenge_start.png"
    "Screenshot written: challenge_star_gone.png"
    "Game Center: score "
    "Challenge: track 0 finished in "
    "Screenshot written: challenge_result.png")
expect_none("${out}" "crashed at" "cannot be loaded")

# The time the panel shows, the stars it gives and the best time stored.
if(NOT out MATCHES "Challenge: track 0 finished in ([0-9][0-9]):([0-9][0-9])\\.([0-9][0-9][0-9]) with ([0-3]) of 3 stars, best time ([0-9:.]+) \\(([0-9.]+) s\\)")
    message(FATAL_ERROR "no result line in the log\n${out}")
endif()
set(shown "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
math(EXPR shownMs "${CMAKE_MATCH_1} * 60000 + ${CMAKE_MATCH_2} * 1000 + ${CMAKE_MATCH_3}")
set(stars ${CMAKE_MATCH_4})
set(best ${CMAKE_MATCH_5})
set(bestSeconds ${CMAKE_MATCH_6})
# The first finish of the track is its best time.
if(NOT best STREQUAL shown)
    message(FATAL_ERROR "best time ${best} stored, the run took ${shown}")
endif()
# The seconds stored round to the milliseconds shown.
string(REGEX MATCH "^([0-9]+)\\.([0-9][0-9][0-9])([0-9]*)" _ "${bestSeconds}")
math(EXPR storedMs "${CMAKE_MATCH_1} * 1000 + ${CMAKE_MATCH_2}")
string(SUBSTRING "${CMAKE_MATCH_3}0" 0 1 nextDigit)
if(nextDigit GREATER_EQUAL 5)
    math(EXPR storedMs "${storedMs} + 1")
endif()
if(NOT storedMs EQUAL shownMs)
    message(FATAL_ERROR "stored ${bestSeconds} s, shown ${shown}")
endif()
# The stars by the catalog's medal times: gold, silver, bronze.
file(READ ${CATALOG} catalog)
set(expectedStars 0)
foreach(i 2 1 0)
    string(JSON limit GET "${catalog}" "0" "times" ${i})
    string(REGEX MATCH "^[0-9]+" whole "${limit}")
    # Limits are whole seconds in the catalog; a time at the limit still earns its star.
    if(shownMs LESS_EQUAL ${whole}000)
        math(EXPR expectedStars "3 - ${i}")
    endif()
endforeach()
if(NOT stars EQUAL expectedStars)
    message(FATAL_ERROR "${stars} stars for ${shown}, the medal times give ${expectedStars}")
endif()
# The run outlasted the gold time, so the screenshot after it shows a star gone.
string(JSON gold GET "${catalog}" "0" "times" 0)
if(stars EQUAL 3)
    message(FATAL_ERROR "the run beat the gold time ${gold} s: no star fell")
endif()
# The leaderboard gets the time shown in hundredths, rounded.
if(NOT out MATCHES "Game Center: score ([0-9]+) to grp\\.pexaro\\.protrack1\n")
    message(FATAL_ERROR "no score for the first challenge track's leaderboard\n${out}")
endif()
math(EXPR hundredths "(${shownMs} + 5) / 10")
if(NOT CMAKE_MATCH_1 EQUAL hundredths)
    message(FATAL_ERROR "reported ${CMAKE_MATCH_1} hundredths for ${shown}")
endif()
# The coin counter shows the coins the player holds. A new player starts with none and a challenge
# track has no coins: all the player holds at the end is what the run's jumps paid, 25 a count in
# the air (50 on a perfect landing).
if(NOT out MATCHES "; ([0-9]+) coins in the run, the player holds ([0-9]+)")
    message(FATAL_ERROR "no coins in the result line\n${out}")
endif()
set(runCoins ${CMAKE_MATCH_1})
math(EXPR quarters "${runCoins} % 25")
if(NOT CMAKE_MATCH_2 EQUAL runCoins OR NOT quarters EQUAL 0)
    message(FATAL_ERROR "the player holds ${CMAKE_MATCH_2} coins after a run that paid ${runCoins}")
endif()
# The new best is raced again as the ghost: its replay is in the user folder.
file(GLOB_RECURSE replays ${WORK}/user/*replay_1_0.rpl)
if(NOT replays)
    message(FATAL_ERROR "no replay_1_0.rpl in ${WORK}/user")
endif()
message(STATUS "finished in ${shown} with ${stars} stars and ${runCoins} coins; log and screenshots: ${WORK}")
