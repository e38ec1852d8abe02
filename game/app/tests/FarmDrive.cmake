# The farm hub driven by replayed taps (farm_drive.txt) at graphics level 0 and 10 frames a second,
# for a player seeded with a started race, the challenge tracks (feature flags 0x46) and a second car
# (vehicle 1): from the title screen into the farm, each hot spot tapped opens its window and the
# back key returns to the overview, the carousel steps to the second car, the next race drives it and
# the farm comes back with it on the spot. Screenshots of each view in WORK.
# Variables: PEXARO (program), SEED (pexaro_seed_progress), DATA (data folder), WORK (scratch folder),
# INPUT (replay file).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
copy_data_for_device(${DATA} ${WORK} "iPod4,1")
seed_progress(${WORK} ${SEED} ${WORK}/data features=0x46 vehicle=1)
run_pexaro(out ${WORK} 500 ${PEXARO} --data ${WORK}/data --frames 350 --fixed-dt 0.1 --input ${INPUT})
# The copy of the data folder is not needed any more.
file(REMOVE_RECURSE ${WORK}/data)

expect_in_order("${out}"
    "detail 0, forward.pipeline"
    "State menu: enter from intro"
    "Menu: farm on forward.pipeline, detail 0, car 0 on the spot"
    "Menu: window mainmenu"
    "Menu: window garage"
    "Screenshot written: farm_overview.png"
    "Menu: window mapselect"
    "Screenshot written: farm_board.png"
    "Menu: window garage"
    "Menu: window customizeplayer"
    "Screenshot written: farm_wardrobe.png"
    "Menu: window garage"
    "Menu: window protrackselect"
    "Screenshot written: farm_challenge.png"
    "Menu: window garage"
    "Menu: window carselect"
    "Screenshot written: farm_next_car.png"
    "Menu: window garage"
    "Menu: window mapselect"
    "State ruxgame: enter from menu"
    "Race: story race"
    "Race: car 1 (vehicle 1) at the start"
    "Screenshot written: farm_race.png"
    "State ruxgame: leave to menu"
    "State menu: enter from ruxgame"
    "Menu: farm on forward.pipeline, detail 0, car 1 on the spot"
    "Menu: window garage"
    "Screenshot written: farm_back.png")
expect_none("${out}" "crashed at" "cannot be loaded" "Farm: ")
message(STATUS "log and screenshots: ${WORK}")
