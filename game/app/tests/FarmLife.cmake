# The farm's animals by replayed taps (farm_life.txt) at graphics level 0 and 10 frames a second, for
# a player who has started racing, whose first farm reward (three hens) has been presented and who
# holds two corn: from the title screen into the farm, a tap on a hungry hen feeds her, a tap on the
# pickup she throws collects it. The saved progress, read back, holds one corn less and the pickup's
# coins. Screenshots in WORK.
# Variables: PEXARO (program), SEED (pexaro_seed_progress), DATA (data folder), WORK (scratch folder),
# INPUT (replay file).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
file(REMOVE_RECURSE ${WORK})
copy_data_for_device(${DATA} ${WORK} "iPod4,1")
seed_progress(${WORK} ${SEED} ${WORK}/data features=0x04 gifts=0 corn=2)
read_progress(before ${WORK} ${SEED} ${WORK}/data)
run_pexaro(out ${WORK} 300 ${PEXARO} --data ${WORK}/data --frames 168 --fixed-dt 0.1 --input ${INPUT})
read_progress(after ${WORK} ${SEED} ${WORK}/data)
file(REMOVE_RECURSE ${WORK}/data)

expect_in_order("${out}"
    "State menu: enter from intro"
    "Menu: window mainmenu"
    "Menu: window garage"
    "Screenshot written: farm_life_hungry.png"
    "Screenshot written: farm_life_fed.png"
    "Screenshot written: farm_life_pickup.png"
    "Screenshot written: farm_life_collected.png")
# Neither tap may open a hot spot's window instead.
expect_none("${out}" "crashed at" "cannot be loaded" "Farm: " "Menu: window mapselect" "Menu: window carselect"
            "Menu: window customizeplayer" "Menu: window protrackselect")

# A hen's pickup pays 30 to 59 coins, a rare one 1000.
string(REGEX MATCH "^coins ([0-9]+) corn ([0-9]+)" head "${before}")
set(coins_before ${CMAKE_MATCH_1})
set(corn_before ${CMAKE_MATCH_2})
string(REGEX MATCH "^coins ([0-9]+) corn ([0-9]+)" head "${after}")
set(coins_after ${CMAKE_MATCH_1})
set(corn_after ${CMAKE_MATCH_2})
if(NOT head)
    message(FATAL_ERROR "the saved progress reads:\n${after}")
endif()
math(EXPR corn_spent "${corn_before} - ${corn_after}")
math(EXPR coins_paid "${coins_after} - ${coins_before}")
if(NOT corn_spent EQUAL 1)
    message(FATAL_ERROR "feeding the hen spent ${corn_spent} corn (${corn_before} before, ${corn_after} saved)")
endif()
if(NOT (coins_paid EQUAL 1000 OR (coins_paid GREATER_EQUAL 30 AND coins_paid LESS_EQUAL 59)))
    message(FATAL_ERROR "the hen's pickup paid ${coins_paid} coins (${coins_before} before, ${coins_after} saved)")
endif()
message(STATUS "fed for ${corn_spent} corn, the pickup paid ${coins_paid} coins; log and screenshots: ${WORK}")
