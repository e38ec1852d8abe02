# The garage's windows driven by replayed taps (garage_windows.txt) at graphics level 0 and 10 frames
# a second, for a player seeded with the garage unlocked, the car tutorials behind them (the chest
# tutorial too, which would hold the result panel to MY FARM) and 650 coins: car select steps to the
# add-car entry, BUILD opens car crafting, whose BUILD buys the first custom slot (500 coins) and
# makes the car; back in car select the crafted car is the current one and UPGRADE buys its engine's
# second level (150, the last coins); the next race drives the crafted car until the tank is empty,
# and the result panel's UPGRADE opens the upgrade window over it. Each payment is checked in the log
# and in the progress read back from the saved configuration. Screenshots of each view in WORK.
# Variables: PEXARO (program), SEED (pexaro_seed_progress), DATA (data folder), WORK (scratch folder),
# INPUT (replay file).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
copy_data_for_device(${DATA} ${WORK} "iPod4,1")
# Garage unlocked (0x01), challenge tracks (0x02, 0x40), a race started (0x04), both car tutorials
# seen (0x10, 0x20).
seed_progress(${WORK} ${SEED} ${WORK}/data features=0x77 coins=650 config.ChestTutorialFinished=1)
run_pexaro(out ${WORK} 600 ${PEXARO} --data ${WORK}/data --frames 845 --fixed-dt 0.1 --input ${INPUT})
read_progress(progress ${WORK} ${SEED} ${WORK}/data)
file(WRITE ${WORK}/progress.txt "${progress}")
# The copy of the data folder is not needed any more.
file(REMOVE_RECURSE ${WORK}/data)

# The way through the windows and each payment: the first slot 500 of 650 coins, the hay buggy's
# engine level 2 at its catalog price 150, the last coins.
expect_in_order("${out}"
    "detail 0, forward.pipeline"
    "Menu: window garage"
    "Menu: window carselect"
    "Screenshot written: gw_addcar.png"
    "Menu: window chassis"
    "Car crafting: car 1 built from vehicle 0 body "
    " for 500 coins, 150 left"
    "Menu: window caredit"
    "Screenshot written: gw_share_reminder.png"
    "Menu: window carselect"
    "Screenshot written: gw_crafted.png"
    "Menu: window carupgrade"
    "Car upgrade: car 1 ENGINE to level 2 of 5 for 150 coins, 0 left"
    "Menu: window carselect"
    "Menu: window garage"
    "Menu: window mapselect"
    "State ruxgame: enter from menu"
    "Race: story race"
    "Race: car 1 (vehicle 0) at the start"
    "Race: track 0 ended by an empty tank at "
    "Screenshot written: gw_results.png"
    "Race: the upgrade window opens over the results"
    "Screenshot written: gw_results_upgrade.png")
expect_none("${out}" "crashed at" "cannot be loaded" "Farm: " "no car was built" "not bought")

# The race paid its coins on top of none left.
if(NOT out MATCHES "([0-9]+) coins in the run; the player holds ([0-9]+) coins")
    message(FATAL_ERROR "no race result line in the log\n${out}")
endif()
set(earned ${CMAKE_MATCH_1})
if(NOT CMAKE_MATCH_2 EQUAL earned)
    message(FATAL_ERROR "the race paid ${earned} coins onto 0, the player holds ${CMAKE_MATCH_2}")
endif()

# Read back: the coins the race left, the hay buggy as it was, the crafted car (a custom car of
# vehicle 0, current) with its engine one level up.
set(expected "coins ${earned} corn 0 features 0x77 current 1 cars 2
car 0 vehicle 0 kind -2 levels 0 0 0 0 name \"\"
")
string(FIND "${progress}" "${expected}" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "saved progress:\n${progress}expected it to begin:\n${expected}")
endif()
if(NOT progress MATCHES "\ncar 1 vehicle 0 kind (-1|[0-9]+) levels 1 0 0 0 name \"[^\"]+\"\n$")
    message(FATAL_ERROR "the crafted car is not stored as built and upgraded:\n${progress}")
endif()
message(STATUS "log, progress and screenshots: ${WORK}")
