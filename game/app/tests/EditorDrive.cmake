# The car editor driven by replayed taps (editor_drive.txt) at graphics level 0 and 10 frames a
# second, for a player seeded with the garage unlocked, the car tutorials behind them and 500 coins:
# a car crafted into the first slot, a block added to its body, a region filled, a voxel brushed and
# undone, an animated colour made in the colour editor and brushed on, back to car select past the
# reminder to share, and a race with the edited car. Each edit is logged with its cell and the word
# it left; the body saved as the car's "chassis_%d.dat" is read back and must hold each of them.
# Screenshots of each step in WORK.
# Variables: PEXARO (program), SEED (pexaro_seed_progress), DATA (data folder), WORK (scratch folder),
# INPUT (replay file).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
copy_data_for_device(${DATA} ${WORK} "iPod4,1")
# Garage unlocked (0x01), challenge tracks (0x02, 0x40), a race started (0x04), both car tutorials
# seen (0x10, 0x20).
seed_progress(${WORK} ${SEED} ${WORK}/data features=0x77 coins=500)
run_pexaro(out ${WORK} 600 ${PEXARO} --data ${WORK}/data --frames 365 --fixed-dt 0.1 --input ${INPUT})
execute_process(COMMAND ${SEED} ${WORK}/data --body 1 OUTPUT_VARIABLE body ERROR_VARIABLE err RESULT_VARIABLE code)
file(WRITE ${WORK}/body.txt "${body}")
file(REMOVE_RECURSE ${WORK}/data)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "the saved body cannot be read back (${code})\n${err}")
endif()

expect_in_order("${out}"
    "Menu: window carselect"
    "Menu: window chassis"
    "Car crafting: car 1 built from vehicle 0 body "
    "Menu: window caredit"
    "Editor: add block at "
    "Editor: fill at "
    "Editor: brush at "
    "Editor: undo at "
    "Editor: brush at "
    "Screenshot written: ed_reminder.png"
    "Menu: window carselect"
    "Menu: window garage"
    "Menu: window mapselect"
    "State ruxgame: enter from menu"
    "Race: car 1 (vehicle 0) at the start"
    "Screenshot written: ed_race.png")
expect_none("${out}" "crashed at" "cannot be loaded" "could not be saved")

# Each edit's cell holds, in the saved body, the word the last edit of that cell left (the undo
# puts the fill's word back under the yellow brush). The animated colour's word has a frame count
# of 2 (bits 16-19).
string(REGEX MATCHALL "Editor: [a-z ]+ at -?[0-9]+ -?[0-9]+ -?[0-9]+ -> 0x[0-9a-f]+" edits "${out}")
set(cells "")
foreach(edit ${edits})
    string(REGEX MATCH "at (-?[0-9]+) (-?[0-9]+) (-?[0-9]+) -> (0x[0-9a-f]+)" _ "${edit}")
    set(cell "${CMAKE_MATCH_1}_${CMAKE_MATCH_2}_${CMAKE_MATCH_3}")
    set(word_${cell} "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4}")
    list(APPEND cells ${cell})
endforeach()
list(LENGTH edits count)
if(NOT count EQUAL 5)
    message(FATAL_ERROR "expected five edits in the log, found ${count}:\n${edits}")
endif()
list(REMOVE_DUPLICATES cells)
foreach(cell ${cells})
    string(FIND "${body}" "\n${word_${cell}}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the saved body does not hold ${word_${cell}} (see ${WORK}/body.txt)")
    endif()
endforeach()
list(GET edits 4 animated)
if(NOT animated MATCHES "-> 0x[0-9a-f][0-9a-f][0-9a-f]2[0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
    message(FATAL_ERROR "the last brush did not paint the animated colour: ${animated}")
endif()
message(STATUS "log, saved body and screenshots: ${WORK}")
