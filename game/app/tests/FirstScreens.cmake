# Runs pexaro headless through its first screens by replayed input (first_screens.txt), which writes
# a screenshot of each screen into WORK; the pixels are checked by pexaro_first_screens_check.
# Variables: PEXARO (program), DATA (data folder), WORK (scratch folder), INPUT (replay file).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
run_pexaro(out ${WORK} 600 ${PEXARO} --data ${DATA} --frames 850 --fixed-dt 0.0166667 --input ${INPUT})
# The states in their order, each screen written.
expect_in_order("${out}"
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
expect_none("${out}" "Splash: no game package" "cannot be loaded")
message(STATUS "log and screenshots: ${WORK}")
