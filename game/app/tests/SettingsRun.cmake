# Runs pexaro headless through the settings (both pages, the volume sliders, a graphics detail
# change), the credits and back, then the challenge track select into a challenge race
# (settings_run.txt), and launches it again over the same user folder (settings_restart.txt): the
# second launch must come up with what the first stored. Screenshots of each screen in WORK.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch folder), INPUT (first run's
# replay file), RESTART (second run's), SEED (pexaro_seed_progress).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
# A player who has raced and unlocked the challenge tracks: the farm's challenge board opens.
seed_progress(${WORK} ${SEED} ${DATA} features=0x46)
run_pexaro(out ${WORK} 600 ${PEXARO} --data ${DATA} --frames 262 --fixed-dt 0.1 --input ${INPUT})
expect_in_order("${out}"
    "Application: launched (960x640, detail 2,"
    "State menu: enter from intro"
    "Screenshot written: settings_page1.png"
    "Settings: sound volume "
    "Settings: music volume "
    "Settings: graphics detail 0"
    "Screenshot written: settings_page2.png"
    "Screenshot written: credits.png"
    "Screenshot written: settings_again.png"
    "Menu: farm on forward.pipeline"
    "Screenshot written: mainmenu.png"
    "Screenshot written: challenge_select.png"
    "State ruxgame: enter from menu"
    "Race: challenge race"
    "Screenshot written: challenge_race.png"
    "Application: entered the background")
expect_none("${out}" "cannot be loaded" "Invalid resource handle")

# The volumes the sliders left, and what OpenAL plays the music at.
if(NOT out MATCHES "Settings: sound volume ([0-9.]+) \\(music gain")
    message(FATAL_ERROR "no sound volume set\n${out}")
endif()
set(sound ${CMAKE_MATCH_1})
if(NOT out MATCHES "Settings: music volume ([0-9.]+) \\(music gain ([-0-9.]+)\\)")
    message(FATAL_ERROR "no music volume set\n${out}")
endif()
set(music ${CMAKE_MATCH_1})
if(NOT CMAKE_MATCH_2 STREQUAL music)
    message(FATAL_ERROR "the music plays at gain ${CMAKE_MATCH_2}, the slider says ${music}")
endif()
# Dragged to about a fifth, tapped at a quarter.
foreach(pair "sound;${sound};0.12;0.28" "music;${music};0.18;0.32")
    list(GET pair 0 name)
    list(GET pair 1 value)
    list(GET pair 2 low)
    list(GET pair 3 high)
    if(value LESS low OR value GREATER high)
        message(FATAL_ERROR "${name} volume ${value}, expected between ${low} and ${high}")
    endif()
endforeach()

# The second launch reads back the volumes and the detail.
file(RENAME ${WORK}/log.txt ${WORK}/log-first.txt)
run_pexaro(again ${WORK} 300 ${PEXARO} --data ${DATA} --frames 103 --fixed-dt 0.1 --input ${RESTART})
expect_in_order("${again}"
    "Application: sound volume ${sound}, music volume ${music}, power save 0"
    "Application: launched (960x640, detail 0, forward.pipeline"
    "Screenshot written: settings_restored.png")
message(STATUS "sound ${sound}, music ${music}, detail 0 after a restart; logs and screenshots: ${WORK}")
