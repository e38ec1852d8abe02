# The tour (tour.txt): every screen and window of the game reached by replayed input in one headless
# run at graphics level 0 and 10 frames a second, for a player who has raced, unlocked the challenge
# tracks and the garage and holds 3000 coins; a screenshot of each in WORK/run<RUN>, whose pixels
# pexaro_tour_check checks. With RUN set, one run over a fresh user folder, checked against its log;
# with COMPARE set, the two runs must have left the same state (the saved configuration, both
# replays and every screenshot). With XVFB set (the xvfb-run program) the run opens a real X11
# window on a virtual display (RUN names its folder); its 3D frames are drawn by another GL path, so
# its screenshots are not compared.
# Variables: PEXARO (program), SEED (pexaro_seed_progress), DATA (data folder), WORK (scratch
# folder), INPUT (replay file), RUN (1, 2, x11) and XVFB, or COMPARE.
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
if(COMPARE)
    compare_runs(${WORK})
    return()
endif()

set(dir ${WORK}/run${RUN})
file(REMOVE_RECURSE ${dir})
copy_data_for_device(${DATA} ${dir} "iPod4,1")
# The rating prompt's fifth use comes with this launch, after its date: the garage asks once.
seed_progress(${dir} ${SEED} ${dir}/data features=0x47 coins=3000 config.kAppraterUseCount=4 rater.next=1)
set(prefix)
set(VIDEO_DRIVER offscreen)
if(XVFB)
    set(prefix ${XVFB} -a -s "-screen 0 1280x800x24")
    set(VIDEO_DRIVER x11)
endif()
run_pexaro(out ${dir} 900 ${prefix} ${PEXARO} --data ${dir}/data --frames 1765 --fixed-dt 0.1 --input ${INPUT})
# The crafted car keeps the name typed for it.
read_progress(progress ${dir} ${SEED} ${dir}/data)
expect_in_order("${progress}" "car 1 vehicle " "name \"RED DUNE\"")
# The copy of the data folder is not needed any more.
file(REMOVE_RECURSE ${dir}/data)

# Every state and window in the order of the tour, each screen written.
expect_in_order("${out}"
    "SDL video driver ${VIDEO_DRIVER},"
    "detail 0, forward.pipeline"
    "State splash: enter from invalid state"
    "Screenshot written: splash.png"
    "State intro: enter from splash"
    "Screenshot written: intro.png"
    "State intro: leave to menu"
    "Screenshot written: loading.png"
    "State menu: enter from intro"
    "Menu: window mainmenu"
    "Screenshot written: mainmenu.png"
    "Screenshot written: exit_box.png"
    "Game Center: dashboard"
    "Screenshot written: gamecenter_box.png"
    "State intro: enter from menu"
    "Screenshot written: intro_again.png"
    "State menu: enter from intro"
    "Screenshot written: mainmenu_again.png"
    "Screenshot written: settings_page1.png"
    "Screenshot written: settings_page2.png"
    "Screenshot written: credits.png"
    "Rating prompt: review requested (use 5)"
    "Menu: window garage"
    "Screenshot written: farm_guide.png"
    "Screenshot written: farm.png"
    "Menu: window mapselect"
    "Screenshot written: mapselect.png"
    "Menu: window customizeplayer"
    "Screenshot written: wardrobe.png"
    "Menu: window protrackselect"
    "Screenshot written: challengeselect.png"
    "Menu: window mapselect"
    "Screenshot written: loading_race.png"
    "State menu: leave to ruxgame"
    "Race: story race"
    "Race: no ghost (replay_0_0.rpl is missing or not a valid replay)"
    "Screenshot written: race_ready.png"
    "Screenshot written: race_jump.png"
    "Screenshot written: race_out_of_fuel.png"
    "Race: track 0 ended by an empty tank at "
    "Screenshot written: chest.png"
    "Screenshot written: chest_reward.png"
    "Screenshot written: results.png"
    "State menu: enter from ruxgame"
    "Screenshot written: farm_after_race.png"
    "Screenshot written: farm_reward_staged.png"
    "Screenshot written: farm_after_reward.png"
    "Race: story race"
    "Race: ghost loaded from replay_0_0.rpl ("
    "Screenshot written: race_ghost.png"
    "Screenshot written: pause.png"
    "State menu: enter from ruxgame"
    "Menu: window protrackselect"
    "Race: challenge race"
    "Screenshot written: challenge_start.png"
    "Screenshot written: challenge_star_gone.png"
    "Challenge: track 0 finished in "
    "Screenshot written: challenge_result.png"
    "Screenshot written: upgrade.png"
    "Screenshot written: upgrade_box.png"
    "Car upgrade: car 0 ENGINE to level 2 of 5 for 150 coins"
    "Screenshot written: upgrade_bought.png"
    "Screenshot written: loading_farm.png"
    "State ruxgame: leave to menu"
    "State menu: enter from ruxgame"
    "Screenshot written: farm_end.png"
    "Menu: window carselect"
    "Screenshot written: carselect_build.png"
    "Menu: window chassis"
    "Screenshot written: crafting_box.png"
    "Car crafting: the tutorial's car is free"
    "Screenshot written: crafting.png"
    "Car crafting: car 1 built from vehicle 0"
    "Menu: window caredit"
    "Screenshot written: caredit.png"
    "Screenshot written: colour_editor.png"
    "Screenshot written: share_reminder.png"
    "Menu: window carselect"
    "Screenshot written: carselect.png"
    "Screenshot written: carselect_next.png"
    "Screenshot written: carselect_back.png"
    "Screenshot written: text_input.png"
    "Screenshot written: text_typed.png"
    "Screenshot written: renamed.png"
    "Menu: window garage"
    "Screenshot written: farm_last.png"
    "Screenshot written: farm_zoom.png")
# The request is made once: its next date is five days on.
string(REGEX MATCHALL "Rating prompt: review requested" requests "${out}")
list(LENGTH requests count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "the rating prompt asked ${count} times, not once")
endif()
expect_none("${out}" "crashed at" "cannot be loaded" "Invalid resource handle")

file(GLOB screenshots ${dir}/*.png)
list(SORT screenshots)
hash_files(state ${dir}/user/pexaro/config.dat ${dir}/user/pexaro/config.datB ${dir}/user/pexaro/replay_0_0.rpl
           ${dir}/user/pexaro/replay_1_0.rpl ${screenshots})
list(LENGTH screenshots count)
file(WRITE ${dir}/state.txt "  ${count} screenshots\n${state}")
message(STATUS "run ${RUN}: ${count} screenshots in ${dir}")
