# Two players share a car through the test servers, by replayed input at graphics level 0 and 10
# frames a second, run by pexaro_sharing_servers (which started the servers and put their addresses
# and secrets in the environment, and a stand-in browser for the sign-in on the PATH).
# Player A (sharing_publish.txt) crafts a car, opens the car editor's share dialog, signs in to the
# file host, accepts the terms, names the car and publishes it. Player B (sharing_import.txt) opens
# the community browser from car select's import, searches the car, reports it, imports it and rates
# it. The database's records and each player's saved cars are checked here; the screenshots of the
# sharing windows in WORK/a and WORK/b by pexaro_sharing_run_check.
# Variables: PEXARO (program), SEED (pexaro_seed_progress), SERVERS (pexaro_sharing_servers), DATA
# (data folder), WORK (scratch folder), INPUT_A and INPUT_B (replay files).
include(${CMAKE_CURRENT_LIST_DIR}/RunSupport.cmake)
foreach(variable SHARING_DB_PORT SHARING_DB_USER SHARING_FILE_HOST PEXARO_DB_PASSWORD)
    if("$ENV{${variable}}" STREQUAL "")
        message(FATAL_ERROR "${variable} is not set: run this script through pexaro_sharing_servers")
    endif()
endforeach()

# A player's folder WORK/NAME: the data with the test servers' addresses in its settings.
function(prepare_player NAME)
    set(dir ${WORK}/${NAME})
    file(REMOVE_RECURSE ${dir})
    copy_data_for_device(${DATA} ${dir} "iPod4,1")
    set(host "$ENV{SHARING_FILE_HOST}")
    file(READ ${dir}/data/settings.cfg settings)
    foreach(pair "db_host=127.0.0.1" "db_name=admin" "db_user=$ENV{SHARING_DB_USER}" "db_port=$ENV{SHARING_DB_PORT}"
                 "dropbox_authorize_url=${host}/oauth2/authorize" "dropbox_api_url=${host}"
                 "dropbox_content_url=${host}" "dropbox_direct_prefix=${host}/direct/")
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 key)
        list(GET pair 1 value)
        string(REGEX REPLACE "\n${key} = [^\n]*" "\n${key} = ${value}" settings "${settings}")
    endforeach()
    file(WRITE ${dir}/data/settings.cfg "${settings}")
endfunction()

# Player A: a car crafted into the first slot and published.
prepare_player(a)
seed_progress(${WORK}/a ${SEED} ${WORK}/a/data features=0x77 coins=500)
run_pexaro(outA ${WORK}/a 600 ${PEXARO} --data ${WORK}/a/data --frames 3000 --fixed-dt 0.1 --input ${INPUT_A})
# Player B: the car found, reported, imported into the first slot and rated.
prepare_player(b)
seed_progress(${WORK}/b ${SEED} ${WORK}/b/data features=0x77 coins=600)
run_pexaro(outB ${WORK}/b 600 ${PEXARO} --data ${WORK}/b/data --frames 3000 --fixed-dt 0.1 --input ${INPUT_B})
execute_process(COMMAND ${SERVERS} --dump OUTPUT_VARIABLE records ERROR_VARIABLE err RESULT_VARIABLE code)
file(WRITE ${WORK}/records.txt "${records}")
if(NOT code EQUAL 0)
    message(FATAL_ERROR "the database cannot be read (${code})\n${err}")
endif()
foreach(player a b)
    read_progress(progress ${WORK}/${player} ${SEED} ${WORK}/${player}/data)
    set(ENV{XDG_DATA_HOME} ${WORK}/${player}/user)
    execute_process(COMMAND ${SEED} ${WORK}/${player}/data --shared OUTPUT_VARIABLE shared RESULT_VARIABLE code)
    file(WRITE ${WORK}/${player}/progress.txt "${progress}${shared}")
    file(REMOVE_RECURSE ${WORK}/${player}/data)
endforeach()

# Player A's way: the editor's share dialog, the sign-in through the browser, the terms, the upload
# dialog, the published car. No "wait" gave up.
expect_in_order("${outA}"
    "detail 0, forward.pipeline"
    "Menu: window caredit"
    "Screenshot written: share_dialog.png"
    "Success! User is logged into Dropbox."
    "Screenshot written: share_signed_in.png"
    "Screenshot written: terms.png"
    "Screenshot written: terms_ticked.png"
    "Screenshot written: upload_dialog.png"
    "Screenshot written: upload_named.png"
    "Screenshot written: published.png")
# Player B's way: car select's import, the browser, the report, the import paid with the first
# slot's price, the rating.
expect_in_order("${outB}"
    "Menu: window carselect"
    "Screenshot written: import_source.png"
    "Menu: window carlist"
    "Screenshot written: browser.png"
    "Screenshot written: browser_search.png"
    "Screenshot written: import_box.png"
    "Screenshot written: report_dialog.png"
    "Screenshot written: report_ticked.png"
    "Import: car 1 on vehicle 0 for 500 coins"
    "Menu: window carselect"
    "Screenshot written: carselect_imported.png"
    "Screenshot written: rate_dialog.png"
    "Screenshot written: rate_report.png"
    "Screenshot written: rate_stars.png"
    "Screenshot written: rated.png")
expect_none("${outA}" "crashed at" "cannot be loaded" "still busy after")
expect_none("${outB}" "crashed at" "cannot be loaded" "still busy after")

# The database: the one car as A published it under A's account name, downloaded once by B and
# rated once with four stars; one report by B of it, for mature content (reason bit 2).
string(REGEX MATCHALL "(^|\n)Cars [^\n]*" cars "${records}")
string(REGEX MATCHALL "(^|\n)Reports [^\n]*" reports "${records}")
list(LENGTH cars carCount)
list(LENGTH reports reportCount)
if(NOT carCount EQUAL 1 OR NOT reportCount EQUAL 1)
    message(FATAL_ERROR "expected one car and one report in the database:\n${records}")
endif()
if(NOT cars MATCHES "_id=([0-9a-f]+) carName=\"RACER\" preview=<[1-9][0-9]* bytes> author=\"Test Driver\" dpLink=\"([^\"]+)\" downloads=1 ratings=1 elo=[0-9.e+-]+ ratingPoints=4 category=0 publishDate=date:[0-9]+$")
    message(FATAL_ERROR "the car's record is not as published, downloaded and rated:\n${records}")
endif()
set(carId ${CMAKE_MATCH_1})
set(link ${CMAKE_MATCH_2})
if(NOT reports MATCHES "reason=2 repDate=date:[0-9]+ dbID=${carId}$")
    message(FATAL_ERROR "the report is not of car ${carId} for mature content:\n${records}")
endif()

# What each player saved: A's crafted car under the name it was published with; B paid the slot
# (600 - 500 coins) for the imported car, current, with its author, source id and link, rated.
file(READ ${WORK}/a/progress.txt progressA)
file(READ ${WORK}/b/progress.txt progressB)
if(NOT progressA MATCHES "\ncar 1 vehicle 0 kind [^\n]* name \"RACER\"\n")
    message(FATAL_ERROR "player A's car is not saved under its published name:\n${progressA}")
endif()
if(NOT progressB MATCHES "^coins 100 corn 0 features 0x77 current 1 cars 2\n" OR
   NOT progressB MATCHES "\ncar 1 vehicle 0 kind -3 levels 0 0 0 0 name \"RACER\"\n" OR
   NOT progressB MATCHES "\ncar 1 kind -3 author \"Test Driver\" source \"${carId}\" link \"([^\"]+)\" rated 1\n")
    message(FATAL_ERROR "player B's imported car is not saved as imported and rated:\n${progressB}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL link)
    message(FATAL_ERROR "player B's car keeps the link ${CMAKE_MATCH_1}, the record has ${link}")
endif()
message(STATUS "car ${carId} shared; logs, records, progress and screenshots in ${WORK}")
