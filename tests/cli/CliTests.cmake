# Command-line behaviour of the executable, and the product's self-test flags.
# expect.sh CODE TEXT -- command...: the run must end with CODE and print TEXT.
orv_cli_test(cli.unknown_flag ${EXPECT} 2
  "Orvelline: '--no-such-flag' is not a flag this app knows, so nothing was launched."
  -- ${ORV_EXE} --no-such-flag --also-unknown plain)
orv_cli_test(cli.unknown_flag_usage ${EXPECT} 2
  "Useful ones: --remote census | render-layout <png> | render-row <png> [row2] | restore-layout | collapse | expand, --selftest, --arrangement-report, --glyph-report (--help lists every flag)."
  -- ${ORV_EXE} --no-such-flag)
# The shared library's end of a process: a pid taken by another process is left alone.
orv_cli_test(cli.end_process_reused ${CMAKE_CURRENT_SOURCE_DIR}/cli/end_process_reused.sh)
orv_cli_test(cli.help_flag ${CMAKE_CURRENT_SOURCE_DIR}/cli/help_flag.sh ${ORV_EXE})
orv_cli_test(cli.known_flag_wins ${EXPECT} 0 "No events recorded yet (" -- ${ORV_EXE} --no-such-flag --events)
orv_cli_test(cli.events_empty ${EXPECT} 0 "No events recorded yet (" -- ${ORV_EXE} --events)
orv_cli_test(cli.app_role_terminates ${CMAKE_CURRENT_SOURCE_DIR}/cli/app_role.sh ${ORV_EXE})
orv_cli_test(cli.app_early_sigterm ${CMAKE_CURRENT_SOURCE_DIR}/cli/app_early_term.sh ${ORV_EXE})
orv_cli_test(cli.app_sigterm_in_menu ${CMAKE_CURRENT_SOURCE_DIR}/cli/app_term_in_menu.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.scratch_suites_private ${CMAKE_CURRENT_SOURCE_DIR}/cli/scratch_suites.sh ${ORV_EXE})
orv_cli_test(cli.lazy_libraries ${CMAKE_CURRENT_SOURCE_DIR}/cli/lazy_libraries.sh ${ORV_EXE})

# The census: the default bar of a fresh simulated Mac, and honest answers
# when Accessibility is revoked.
orv_selftest(--census-selftest)
orv_cli_test(cli.census_dump_default_bar ${EXPECT} 0 "label=[Dropbox]" -- ${ORV_EXE} --census-dump)
set(CENSUS_REVOKED ${CMAKE_CURRENT_SOURCE_DIR}/cli/census_revoked.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# (CMake splits arguments at semicolons, so each text stops short of one.)
orv_cli_test(cli.census_dump_revoked ${CENSUS_REVOKED} 1 "Accessibility not granted" --census-dump)
orv_person_test(cli.census_selftest_revoked ${CENSUS_REVOKED} 0
  "accessibility grant: NOT GRANTED (honest state" --census-selftest)
orv_selftest(--hang-recovery-selftest)
orv_selftest(--legacy-selftest)
orv_selftest(--reconnect-selftest)
orv_cli_test(cli.reconnect_windowshot_refused ${CMAKE_CURRENT_SOURCE_DIR}/cli/reconnect_windowshot_refused.sh ${ORV_EXE})
orv_selftest(--selftest-login-gate)
orv_cli_test(cli.startup_login_item ${CMAKE_CURRENT_SOURCE_DIR}/cli/startup_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})

# Arrangements: the reports, a save and a restore with Control Center's
# restart, and the running app's launch stage and keeper.
orv_cli_test(cli.arrangement_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/arrangement_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# The arrangement self test on a simulated Mac that has been up (its apps'
# stored positions seeded), twice, and the person's state untouched by it.
orv_cli_test(selftest--arrangement-selftest
  ${CMAKE_CURRENT_SOURCE_DIR}/cli/arrangement_selftest_untouched.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# A fresh simulated Mac boots whole for the first process that reads it.
orv_cli_test(cli.arrangement_selftest_fresh_mac ${ORV_EXE} --arrangement-selftest)

# Chrome tokens hold the contrast floor in both appearances.
orv_selftest(--chrome-selftest)

# The simulated Mac's tool: the default bar as text and as a picture,
# refusals, a damaged state file, a person's Command-drag.
orv_cli_test(simmac.show_default_bar ${EXPECT} 0
  "Menu bar of display 1: x 0 to 1512, top 0, height 37, notch dead zone x 664 to 848"
  -- $<TARGET_FILE:simmac> show)
orv_cli_test(simmac.tool ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_tool.sh $<TARGET_FILE:simmac>)
orv_cli_test(simmac.tccutil ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_tccutil.sh $<TARGET_FILE:simmac>)
orv_cli_test(simmac.open_log ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_open_log.sh $<TARGET_FILE:simmac>)
orv_cli_test(simmac.machine_settings ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_machine_settings.sh $<TARGET_FILE:simmac>)
orv_cli_test(simmac.refusals ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_refusals.sh $<TARGET_FILE:simmac>)
orv_cli_test(simmac.defaults_and_internet ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_defaults_internet.sh $<TARGET_FILE:simmac>)
# The launch-priority guard in the running app, the taskpolicy stand-in, the
# simulated Mac's zone and its system events.
orv_cli_test(cli.clock_priority_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/clock_priority_e2e.sh ${ORV_EXE}
  $<TARGET_FILE:simmac> $<TARGET_FILE:simmac-tool>)
set_tests_properties(cli.clock_priority_e2e PROPERTIES RESOURCE_LOCK running_app)
# The clock self test with its render, under other locales, on scratch state.
orv_selftest(--clock-selftest)
orv_cli_test(cli.clock_selftest ${CMAKE_CURRENT_SOURCE_DIR}/cli/clock_selftest.sh ${ORV_EXE})
# The clock on the bar, its dropdown and the hand-off to the sibling calendar app.
orv_cli_test(cli.clock_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/clock_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# Waits for the minute to turn and for the launch's layout pass: long on a loaded machine.
set_tests_properties(cli.clock_e2e PROPERTIES RESOURCE_LOCK running_app TIMEOUT 600)
orv_cli_test(cli.clock_panel_shot ${CMAKE_CURRENT_SOURCE_DIR}/cli/clock_panel_shot.sh ${ORV_EXE} $<TARGET_FILE:simmac>)
# The weather on the bar, its reading and dropdown, and its switch.
orv_cli_test(cli.weather_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/weather_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.weather_e2e PROPERTIES RESOURCE_LOCK running_app)
# The calendar self test and the month renders.
orv_selftest(--calendar-selftest)
orv_cli_test(cli.calendar_shot ${CMAKE_CURRENT_SOURCE_DIR}/cli/calendar_shot.sh ${ORV_EXE})
orv_cli_test(simmac.calendar ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_calendar.sh $<TARGET_FILE:simmac>)
orv_cli_test(simmac.location ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_location.sh $<TARGET_FILE:simmac>)
# The weather self test, offline.
orv_selftest(--weather-selftest)
# The weather places self test, on scratch state, and the location probe.
orv_selftest(--weather-locations-selftest)
orv_person_test(cli.weather_places_selftest_leaves_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/weather_places_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
orv_person_test(cli.location_probe ${CMAKE_CURRENT_SOURCE_DIR}/cli/location_probe.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# The Wi-Fi passwords: the keychain check, and a password kept from standard
# input, listed without its data, the check leaving the keychain as it was.
orv_selftest(--wifi-keychain-selftest)
orv_person_test(cli.wifi_passwords ${CMAKE_CURRENT_SOURCE_DIR}/cli/wifi_passwords.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# The route peer between two copies of the app over loopback, on its own
# port; alone, each of its flags says the value it lacks.
orv_cli_test(cli.route_peer_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/route_peer_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.route_peer_e2e PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.route_peer_serve_alone ${EXPECT} 2
  "Orvelline: '--route-peer-serve' needs a value after it (how many seconds to listen, 0 to 3600), so nothing was launched." -- ${ORV_EXE} --route-peer-serve)
orv_cli_test(cli.route_peer_serve_not_a_number ${EXPECT} 2
  "Orvelline: '--route-peer-serve' takes how many seconds to listen, 0 to 3600, not 'abc', so nothing was launched." -- ${ORV_EXE} --route-peer-serve abc)
orv_cli_test(cli.wifi_save_password_alone ${EXPECT} 2
  "Orvelline: '--wifi-save-password' needs a value after it (the network's name), so nothing was launched." -- ${ORV_EXE} --wifi-save-password)
orv_cli_test(cli.route_peer_ask_alone ${EXPECT} 2
  "Orvelline: '--route-peer-ask' needs a value after it (the gateway to ask), so nothing was launched." -- ${ORV_EXE} --route-peer-ask)

# Divider planning and item spacing: the self tests, the live report, and the
# person's seats and spacing untouched by either self test.
orv_selftest(--divider-selftest)
orv_selftest(--spacing-selftest)
orv_cli_test(cli.divider_report_without_plan ${EXPECT} 0
  "REFUSED: No arrangement imported yet, so there is nothing to aim for." -- ${ORV_EXE} --divider-report)
orv_cli_test(cli.divider_report_damaged_plan ${CMAKE_CURRENT_SOURCE_DIR}/cli/damaged_plan_report.sh ${ORV_EXE})
orv_cli_test(cli.divider_report_revoked ${CENSUS_REVOKED} 1
  "Accessibility is not granted, so the live bar cannot be read." --divider-report)
orv_person_test(cli.selftests_leave_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --divider-selftest --spacing-selftest)

# The curtain and the reveal gestures: both self tests, and the person's
# state byte-identical after them.
orv_selftest(--hide-selftest)
orv_selftest(--reveal-selftest)
orv_person_test(cli.curtain_selftests_leave_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/curtain_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --hide-selftest --reveal-selftest)
orv_person_test(cli.curtain_selftests_leave_live_state_macos27
  ${CMAKE_CURRENT_SOURCE_DIR}/cli/curtain_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --preset macos27 --hide-selftest --reveal-selftest)
orv_cli_test(cli.curtain_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/curtain_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# A Command-click on another app's item opens the bar-click menu.
orv_cli_test(cli.bar_click_menu_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/bar_click_menu_e2e.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})

# Divider and toggle looks: the pixel self test and the two contact sheets.
orv_selftest(--separator-selftest)
orv_cli_test(cli.style_sheets ${CMAKE_CURRENT_SOURCE_DIR}/cli/style_sheets.sh ${ORV_EXE})
orv_cli_test(cli.glow_render ${CMAKE_CURRENT_SOURCE_DIR}/cli/glow_render.sh ${ORV_EXE})
orv_cli_test(cli.secondrow_render ${CMAKE_CURRENT_SOURCE_DIR}/cli/secondrow_render.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_selftest(--secondrow-selftest)
orv_cli_test(cli.render_row_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/render_row_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.bucket_render ${CMAKE_CURRENT_SOURCE_DIR}/cli/bucket_render.sh ${ORV_EXE})
orv_cli_test(cli.import_profile ${CMAKE_CURRENT_SOURCE_DIR}/cli/import_profile.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.board_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/board_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})

# The general self test; the focus guard's own checks and its decoy, armed
# and unarmed.
orv_selftest(--selftest)
orv_selftest(--selftest-focus-guard)
orv_cli_test(cli.focus_guard_decoy ${CMAKE_CURRENT_SOURCE_DIR}/cli/focus_guard_decoy.sh ${ORV_EXE})
orv_cli_test(cli.selftest_leaves_no_files ${CMAKE_CURRENT_SOURCE_DIR}/cli/selftest_leaves_no_files.sh ${ORV_EXE})

# The settings self test and pane renderer, run as a person runs them.
orv_selftest(--settings-selftest)
orv_person_test(cli.settings_render ${CMAKE_CURRENT_SOURCE_DIR}/cli/settings_render.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.settings_selftests_leave_no_files ${CMAKE_CURRENT_SOURCE_DIR}/cli/selftest_leaves_no_files.sh ${ORV_EXE}
  --settings-selftest "--settings-render renders")
orv_person_test(cli.settings_selftests_leave_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --settings-selftest "--settings-render renders")

# Remote verbs: the command line against the running app in another process.
orv_cli_test(cli.remote_round_trip ${CMAKE_CURRENT_SOURCE_DIR}/cli/remote_round_trip.sh ${ORV_EXE} $<TARGET_FILE:simmac>)
orv_cli_test(cli.remote_crowded_bar ${CMAKE_CURRENT_SOURCE_DIR}/cli/remote_crowded.sh ${ORV_EXE})
orv_cli_test(cli.remote_render_layout ${CMAKE_CURRENT_SOURCE_DIR}/cli/render_layout.sh ${ORV_EXE}
  ${CMAKE_BINARY_DIR}/board-renders)
orv_cli_test(cli.remote_no_verb ${EXPECT} 2
  "usage: --remote <verb> [arguments]" -- ${ORV_EXE} --remote)
# The Arrangement pane rendered and read by the running app.
orv_cli_test(cli.arrangement_verb ${CMAKE_CURRENT_SOURCE_DIR}/cli/arrangement_verb.sh ${ORV_EXE}
  $<TARGET_FILE:settings_tests> $<TARGET_FILE:simmac>)
# The persona dump reads the bar and changes nothing; unread, it says so.
orv_cli_test(cli.persona_dump ${EXPECT} 0 "At a glance, desk: " -- ${ORV_EXE} --persona-dump)
orv_cli_test(cli.persona_dump_revoked ${CENSUS_REVOKED} 2
  "NOT MEASURED: the bar could not be read (Accessibility, or a walk that did not finish)" --persona-dump)

# The macOS 27 concealment rules on fixed fixtures; the person's state untouched.
orv_selftest(--conceal27-selftest)
orv_person_test(cli.conceal27_selftest_leaves_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --conceal27-selftest)
orv_cli_test(simmac.macos27 ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_macos27.sh $<TARGET_FILE:simmac>)

# Moving icons: the probe lists the bar and refuses words it cannot read; a
# real move through the simulated Mac; the divider drag says why it did not run.
set(MOVE_USAGE "usage: --move-probe <item> <leftOf|rightOf> <neighbor>")
orv_cli_test(cli.move_probe_list ${EXPECT} 0 "Dropbox  [Dropbox]" -- ${ORV_EXE} --move-probe)
orv_cli_test(cli.move_probe_list_word ${EXPECT} 0 "Dropbox  [Dropbox]" -- ${ORV_EXE} --move-probe list 1 leftOf 2)
orv_cli_test(cli.move_probe_two_words ${EXPECT} 0 "Dropbox  [Dropbox]" -- ${ORV_EXE} --move-probe 3 leftOf)
orv_cli_test(cli.move_probe_bad_side ${EXPECT} 2 "${MOVE_USAGE}" -- ${ORV_EXE} --move-probe 2 above 5)
orv_cli_test(cli.move_probe_same_index ${EXPECT} 2 "${MOVE_USAGE}" -- ${ORV_EXE} --move-probe 3 leftOf 3)
orv_cli_test(cli.move_probe_index_past_end ${EXPECT} 2 "${MOVE_USAGE}" -- ${ORV_EXE} --move-probe 3 leftOf 999)
orv_cli_test(cli.move_probe_moves ${CMAKE_CURRENT_SOURCE_DIR}/cli/move_probe.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.place_divider_missing ${EXPECT} 1
  "Orvelline's divider is not readable in the census right now." -- ${ORV_EXE} --place-divider 900)
orv_cli_test(cli.place_divider_plan ${EXPECT} 1
  "No arrangement imported yet, so there is nothing to aim for." -- ${ORV_EXE} --place-divider)
orv_cli_test(cli.place_divider_not_a_number ${EXPECT} 1
  "No arrangement imported yet, so there is nothing to aim for." -- ${ORV_EXE} --place-divider nan)
# A person's key from the tool is input the idle counters see.
orv_cli_test(simmac.key_is_input ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_key.sh $<TARGET_FILE:simmac>)
# The running app's own divider dragged by a command-line run.
orv_cli_test(cli.place_divider_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/place_divider_e2e.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# A divider moved while the app launches stays where it was put, by the verb
# and by a person, on a first and a second launch; a launch with no move
# places the divider once.
foreach(how verb drag)
  orv_cli_test(cli.divider_move_stays_${how} ${CMAKE_CURRENT_SOURCE_DIR}/cli/divider_move_stays.sh
    $<TARGET_FILE:simmac> ${ORV_EXE} ${how})
endforeach()
orv_cli_test(cli.divider_launch_once ${CMAKE_CURRENT_SOURCE_DIR}/cli/divider_launch_once.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# The laptop alone after a desk, with an item kept shown through the board:
# the logo keeps room right of the notch for a minute, the curtain stays as
# it was, Settings says what made room and the note goes with the monitor back;
# the readouts that made room come back with the monitor, and on the laptop
# alone again once the app that crowded them quits.
orv_cli_test(cli.notch_logo_room ${CMAKE_CURRENT_SOURCE_DIR}/cli/notch_logo_room.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# A launch's settling, a minute's watch and the monitor's return.
set_tests_properties(cli.notch_logo_room PROPERTIES TIMEOUT 600)
# A person's divider drag is learned for every item it passed, and the
# closed curtain's logo counts what is off screen.
orv_cli_test(cli.divider_drag_learned ${CMAKE_CURRENT_SOURCE_DIR}/cli/divider_drag_learned.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# A divider dragged by hand takes its toggle along at once; the board opened
# at the next launch draws the rows the drag left from its first drawing.
orv_cli_test(cli.divider_drag_relaunch ${CMAKE_CURRENT_SOURCE_DIR}/cli/divider_drag_relaunch.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# On the laptop a divider dropped just left of the notch keeps its toggle
# where it shows rather than under the notch, and nothing undoes the drop.
orv_cli_test(cli.divider_drag_notch ${CMAKE_CURRENT_SOURCE_DIR}/cli/divider_drag_notch.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# Five minutes of changing readings with every item on: each own readout
# keeps one width and the divider holds.
orv_cli_test(cli.readouts_hold_width ${CMAKE_CURRENT_SOURCE_DIR}/cli/readouts_hold_width.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.readouts_hold_width PROPERTIES TIMEOUT 900)
# On macOS 27 the logo's count and the Row 1 strip it opens agree.
orv_cli_test(cli.row_strip_count_macos27 ${CMAKE_CURRENT_SOURCE_DIR}/cli/row_strip_count_macos27.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# The same case after the layout's order pass had its word and the Mac went
# idle past every idle gate: a minute and a half with the logo clear of the
# notch, the curtain untouched and the Settings note still true.
orv_cli_test(cli.notch_room_idle ${CMAKE_CURRENT_SOURCE_DIR}/cli/notch_room_idle.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# Three rounds of idle minutes, desk and back, a readout off and on, a row
# move and a divider drag on the notched laptop (bench/seat_soak.sh runs twenty).
orv_cli_test(cli.seat_soak ${CMAKE_CURRENT_SOURCE_DIR}/cli/seat_soak.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} 3)
# A projector extended beside the notched laptop: the curtain changes only by
# the presenting rule and the automatic close, no rescue runs.
orv_cli_test(cli.projector_curtain_still ${CMAKE_CURRENT_SOURCE_DIR}/cli/projector_curtain_still.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# The laptop with the curtain open and the app's menus in front: the icons
# they leave no room for are named not shown by the restore and the board's
# Keep shown, and neither drags them.
orv_cli_test(cli.menus_room ${CMAKE_CURRENT_SOURCE_DIR}/cli/menus_room.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.notch_room_idle cli.seat_soak PROPERTIES TIMEOUT 900)
set_tests_properties(cli.projector_curtain_still PROPERTIES TIMEOUT 600)

# The menu kit: the contrast audit, its sabotage, and the design-review shots.
orv_selftest(--selftest-menu-kit)
orv_person_test(cli.selftest_menu_kit_sabotage ${EXPECT} 1 "FAIL dark: muted text on panel 1.00:1 < 4.5"
  -- env MENU_KIT_SABOTAGE=1 ${ORV_EXE} --selftest-menu-kit)
orv_person_test(cli.selftest_menu_kit_sabotage_only_one ${EXPECT} 0 "2 themes, 14 pairings, 0 under the bar"
  -- env MENU_KIT_SABOTAGE=true ${ORV_EXE} --selftest-menu-kit)
orv_cli_test(cli.menu_kit_shots ${CMAKE_CURRENT_SOURCE_DIR}/cli/menu_kit_shots.sh ${ORV_EXE})

# Item photographs: the self test, and the report and self test on the live
# bar with and without Screen Recording, leaving the person's state alone.
orv_selftest(--glyphs-selftest)
orv_cli_test(cli.glyphs_live_and_revoked ${CMAKE_CURRENT_SOURCE_DIR}/cli/glyphs_cli.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.glyphs_app_and_command_line ${CMAKE_CURRENT_SOURCE_DIR}/cli/glyphs_app_archive.sh ${ORV_EXE})

# The board self test on a fresh simulated Mac, before and from macOS 27, and
# the person's preferences, plan and the simulated Mac's files untouched by it.
foreach(preset default macos27)
  foreach(mode fresh untouched)
    orv_person_test(cli.bucket_selftest_${mode}_${preset} ${CMAKE_CURRENT_SOURCE_DIR}/cli/bucket_selftest.sh
      $<TARGET_FILE:simmac> ${ORV_EXE} ${preset} ${mode})
  endforeach()
endforeach()

# The logo watchdog's bar geometry.
orv_selftest(--invariant-selftest)
# Many launches on one simulated Mac: no drift, no growth. The suite runs a
# hundred; the thousand is run by hand in the Release build (README).
orv_cli_test(cli.relaunch_hundred env ORV_RELAUNCHES=100 $<TARGET_FILE:app_tests>
  --gtest_filter=ShellRelaunch.*)
set_tests_properties(cli.relaunch_hundred PROPERTIES TIMEOUT 900)

# Runs that start the app and drive it in real time do not overlap one
# another, so that a loaded machine does not stretch a landing watch past its
# limit.
set_tests_properties(cli.render_row_e2e cli.arrangement_end_to_end cli.arrangement_verb cli.app_role_terminates cli.app_early_sigterm cli.app_sigterm_in_menu cli.remote_round_trip cli.remote_crowded_bar cli.curtain_end_to_end
  cli.remote_render_layout cli.board_end_to_end
  cli.place_divider_end_to_end cli.divider_move_stays_verb cli.divider_move_stays_drag cli.divider_launch_once cli.notch_logo_room
  cli.divider_drag_learned cli.divider_drag_relaunch cli.divider_drag_notch cli.readouts_hold_width cli.row_strip_count_macos27
  cli.notch_room_idle cli.seat_soak cli.projector_curtain_still cli.menus_room
  cli.move_probe_moves cli.glyphs_app_and_command_line cli.bar_click_menu_end_to_end
  PROPERTIES RESOURCE_LOCK running_app)
# Dropdown panels: the presenter's rules, anchors, covering windows, meeting
# links and own-item seats; the unit converter and colour formats; the
# reference-rate reader on its built-in fixture (no network).
orv_selftest(--panels-selftest)
orv_selftest(--tools-selftest)
orv_selftest(--currency-selftest)
orv_person_test(cli.panels_selftests_leave_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --panels-selftest --tools-selftest --currency-selftest)

# The battery: its self test on a fresh simulated Mac, the design sheets and
# mark ballots, and the person's preferences byte for byte after the self test.
orv_selftest(--battery-selftest)
orv_cli_test(cli.battery_sheets ${CMAKE_CURRENT_SOURCE_DIR}/cli/battery_sheets.sh ${ORV_EXE})
orv_cli_test(cli.battery_live ${CMAKE_CURRENT_SOURCE_DIR}/cli/battery_live.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.battery_panel_shot ${CMAKE_CURRENT_SOURCE_DIR}/cli/battery_panel_shot.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.mark_center ${EXPECT} 0 "space ABOVE the bars " -- ${ORV_EXE} --mark-center)
orv_cli_test(simmac.power ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_power.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(simmac.bluetooth ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_bluetooth.sh $<TARGET_FILE:simmac>)
orv_cli_test(simmac.wifi ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_wifi.sh $<TARGET_FILE:simmac>)
# Power: what drains the battery, its self test and the drain command on a
# fresh simulated Mac.
orv_selftest(--drain-selftest)
orv_selftest(--clamshell-selftest)
orv_selftest(--charge-selftest)
orv_selftest(--power-policy-selftest)
orv_cli_test(cli.charge_report ${CMAKE_CURRENT_SOURCE_DIR}/cli/charge_report.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.drain_now_fresh ${EXPECT} 0
  "source: Quenlow not reachable, the panel uses ps" -- ${ORV_EXE} --drain-now)
orv_cli_test(cli.battery_selftest_leaves_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --battery-selftest)

# Readouts: the metrics sampler on this machine, the readout modules and
# their store on a scratch suite (the person's stored design and seats byte
# for byte afterwards), the simulated Mac's network, and the metrics item in
# the running app.
orv_selftest(--metrics-selftest)
orv_selftest(--readout-selftest)
# The combined item: its self test, also with the switch stored on, and the
# swap in the running app.
orv_selftest(--combined-selftest)
orv_person_test(cli.combined_selftest_switched_on ${CMAKE_CURRENT_SOURCE_DIR}/cli/combined_selftest_on.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.combined_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/combined_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.combined_e2e PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.combined_panel_shot ${CMAKE_CURRENT_SOURCE_DIR}/cli/combined_panel_shot.sh ${ORV_EXE})
orv_person_test(cli.readout_selftests_leave_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --readout-selftest --metrics-selftest)
# The composition self test reads the stored battery design and writes nothing.
orv_selftest(--compose-selftest)
orv_person_test(cli.compose_selftest_leaves_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --compose-selftest)
orv_cli_test(simmac.network ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_network.sh $<TARGET_FILE:simmac>)
orv_cli_test(cli.device_overview_shot ${CMAKE_CURRENT_SOURCE_DIR}/cli/device_overview_shot.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_cli_test(cli.metrics_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/metrics_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.metrics_end_to_end PROPERTIES RESOURCE_LOCK running_app)
# An open metrics dropdown follows each reading the bar shows.
orv_cli_test(cli.metrics_dropdown_follows ${CMAKE_CURRENT_SOURCE_DIR}/cli/metrics_dropdown_follows.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.metrics_dropdown_follows PROPERTIES RESOURCE_LOCK running_app)

# The rule parser probe: first argument only, and only with a sentence.
orv_cli_test(cli.parse_rule_prints ${EXPECT} 0
  "{\"when\":{\"afterHour\":{\"_0\":21}},\"then\":[{\"hide\":{\"_0\":\"clock\"}}],\"enabled\":true}"
  -- ${ORV_EXE} --parse-rule "Hide the clock after 9pm")
orv_cli_test(cli.parse_rule_refused ${CMAKE_CURRENT_SOURCE_DIR}/cli/parse_rule_refused.sh ${ORV_EXE}
  "Hide weather when not on battery")
orv_cli_test(cli.parse_rule_alone ${EXPECT} 2
  "Orvelline: '--parse-rule' needs a value after it (a rule sentence, in quotes), so nothing was launched."
  -- ${ORV_EXE} --parse-rule)
orv_cli_test(cli.parse_rule_not_first ${EXPECT} 2
  "Orvelline: '--parse-rule' is not a flag this app knows, so nothing was launched."
  -- ${ORV_EXE} plain --parse-rule "Hide the clock after 9pm")

# Rules: the self test, the person's rules file untouched by it, and the
# icons' hold on the running app while a display is mirrored.
orv_selftest(--rules-selftest)
# Display profiles: the self test on its own scratch folder, with and without a screen.
orv_selftest(--profiles-selftest)
orv_cli_test(cli.profiles_selftest_scratch_and_headless ${CMAKE_CURRENT_SOURCE_DIR}/cli/profiles_selftest.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# The cluster catalogue, the built-in personas and the planner on a fixed bar.
orv_selftest(--clusters-selftest)
# Persona decisions that need no live bar, on scratch state.
orv_selftest(--personas-selftest)
orv_cli_test(cli.rules_selftest_leaves_rules_file ${CMAKE_CURRENT_SOURCE_DIR}/cli/rules_selftest_untouched.sh ${ORV_EXE})
orv_cli_test(cli.rules_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/rules_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.rules_end_to_end PROPERTIES RESOURCE_LOCK running_app)

# Layout restore: the pure rules and the awaited wait; the person's
# preferences and support folder untouched by either.
orv_selftest(--layout-selftest)
orv_selftest(--restore-await-selftest)
orv_selftest(--realize-retry-selftest)
orv_selftest(--layout-sync-selftest)
orv_person_test(cli.layout_sync_selftest_leaves_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/layout_sync_selftest_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
orv_person_test(cli.restore_selftests_leave_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/restore_selftests_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --layout-selftest --restore-await-selftest)
# The Wi-Fi dropdown and bar glyphs drawn and checked on fixed readings.
orv_cli_test(cli.wifi_panel_shot ${CMAKE_CURRENT_SOURCE_DIR}/cli/wifi_panel_shot.sh ${ORV_EXE})
orv_cli_test(cli.bluetooth_panel_shot ${CMAKE_CURRENT_SOURCE_DIR}/cli/bluetooth_shots.sh ${ORV_EXE} panel)
orv_cli_test(cli.bluetooth_bar_variants ${CMAKE_CURRENT_SOURCE_DIR}/cli/bluetooth_shots.sh ${ORV_EXE} bars)
orv_cli_test(cli.bluetooth_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/bluetooth_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.bluetooth_e2e PROPERTIES RESOURCE_LOCK running_app)
# A Disconnect in the dropdown reaches the battery item and the dropdown at once.
orv_cli_test(cli.bluetooth_disconnect_follows ${CMAKE_CURRENT_SOURCE_DIR}/cli/bluetooth_disconnect_follows.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.bluetooth_disconnect_follows PROPERTIES RESOURCE_LOCK running_app)
# The battery item in the running app, its verb, and the readout command.
orv_cli_test(cli.battery_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/battery_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.battery_e2e PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.battery_readout ${CMAKE_CURRENT_SOURCE_DIR}/cli/battery_readout.sh ${ORV_EXE} $<TARGET_FILE:simmac>)
# The Wi-Fi item in the running app, its hero verb and the system icon's hand-over.
orv_cli_test(cli.wifi_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/wifi_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.wifi_e2e PROPERTIES RESOURCE_LOCK running_app)
# The system's Location prompt over the running app: raised by the Wi-Fi
# dropdown's Show Name, answered by Escape and Return, gone with the app
# that quits while it is up (three launches).
orv_cli_test(cli.location_prompt_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/location_prompt_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.location_prompt_e2e PROPERTIES RESOURCE_LOCK running_app TIMEOUT 600)
orv_cli_test(cli.wifi_switch_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/wifi_switch_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.wifi_switch_e2e PROPERTIES RESOURCE_LOCK running_app)

# The carry-over from the former product by the installed copy.
orv_cli_test(cli.migrate_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/migrate_e2e.sh $<TARGET_FILE:simmac>
  ${CMAKE_BINARY_DIR}/Orvelline.app)
set_tests_properties(cli.migrate_e2e PROPERTIES RESOURCE_LOCK running_app)

# The shared keyring probe on a fresh Mac: reachable, nothing there yet.
orv_cli_test(cli.selftest_keyring ${EXPECT} 0 "keyring: reachable (not on this Mac yet)" -- ${ORV_EXE} --selftest-keyring)
# Another Mac writes the settings record; a sync token goes only into a new private file.
orv_cli_test(cli.account_settings ${CMAKE_CURRENT_SOURCE_DIR}/cli/account_settings.sh $<TARGET_FILE:simmac>)
# Two simulated Macs on one account service, and a sync probe on each.
orv_cli_test(cli.account_share ${CMAKE_CURRENT_SOURCE_DIR}/cli/account_share.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# A person signs in from the Account pane: the browser, then a passkey.
orv_cli_test(cli.account_signin_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/account_signin_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.account_signin_end_to_end PROPERTIES RESOURCE_LOCK running_app)
# The open Account pane follows the account: a refusal, then a keyring hand-off.
orv_cli_test(cli.account_pane_follows ${CMAKE_CURRENT_SOURCE_DIR}/cli/account_pane_follows.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.account_pane_follows PROPERTIES RESOURCE_LOCK running_app)

# The permission engine's self tests, and the lint with nothing declared.
orv_person_test(selftest--permission-lint ${CMAKE_CURRENT_SOURCE_DIR}/cli/permission_lint.sh ${ORV_EXE})
orv_cli_test(cli.permission_render ${CMAKE_CURRENT_SOURCE_DIR}/cli/permission_render.sh ${ORV_EXE})
orv_cli_test(cli.permission_windowshot ${CMAKE_CURRENT_SOURCE_DIR}/cli/permission_windowshot.sh ${ORV_EXE})
orv_cli_test(cli.permission_shot ${CMAKE_CURRENT_SOURCE_DIR}/cli/permission_shot.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.permission_shot PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.permission_demos_shown ${CMAKE_CURRENT_SOURCE_DIR}/cli/permission_demos_shown.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.permission_demos_shown PROPERTIES RESOURCE_LOCK running_app)
if(ORV_TEST_HOOKS)
  orv_cli_test(cli.test_mac_act_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/test_mac_act_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
  set_tests_properties(cli.test_mac_act_e2e PROPERTIES RESOURCE_LOCK running_app)
endif()

# The settings window driven by name, as a person drives it.
orv_cli_test(cli.settings_window_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/cli/settings_window_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.settings_window_end_to_end PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.clock_piece_menu_e2e ${CMAKE_CURRENT_SOURCE_DIR}/cli/clock_piece_menu_e2e.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# Waits for the bar's clock to turn a minute while the dialog is open.
set_tests_properties(cli.clock_piece_menu_e2e PROPERTIES RESOURCE_LOCK running_app TIMEOUT 600)
orv_cli_test(cli.pane_pick_lands ${CMAKE_CURRENT_SOURCE_DIR}/cli/pane_pick_lands.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# Twenty rounds, each opening the Settings window anew.
set_tests_properties(cli.pane_pick_lands PROPERTIES RESOURCE_LOCK running_app TIMEOUT 600)
orv_cli_test(cli.settings_frame_relaunch ${CMAKE_CURRENT_SOURCE_DIR}/cli/settings_frame_relaunch.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.settings_frame_relaunch PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.update_card_front ${CMAKE_CURRENT_SOURCE_DIR}/cli/update_card_front.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.update_card_front PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.update_quit_downloading ${CMAKE_CURRENT_SOURCE_DIR}/cli/update_quit_downloading.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.update_quit_downloading PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.update_relaunch_windows ${CMAKE_CURRENT_SOURCE_DIR}/cli/update_relaunch_windows.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.update_relaunch_windows PROPERTIES RESOURCE_LOCK running_app)
orv_cli_test(cli.permission_check ${CMAKE_CURRENT_SOURCE_DIR}/cli/permission_check.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# On a fresh Mac no permission window comes over Settings opened from the
# logo menu; the one a person opens from Settings comes forward drawn.
orv_person_test(cli.wizard_not_over_settings ${CMAKE_CURRENT_SOURCE_DIR}/cli/wizard_not_over_settings.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.wizard_not_over_settings PROPERTIES RESOURCE_LOCK running_app)
# An installed copy restarts quietly for a Screen Recording grant made from
# the permission window: the stepper comes back on the step after it, the
# checklist with the row ticked, and a copy quit at once stays quit.
foreach(mode stepper checklist quit)
  orv_person_test(cli.wizard_restart_${mode} ${CMAKE_CURRENT_SOURCE_DIR}/cli/wizard_restart_returns.sh
    $<TARGET_FILE:simmac> ${ORV_EXE} ${mode})
  set_tests_properties(cli.wizard_restart_${mode} PROPERTIES RESOURCE_LOCK running_app)
endforeach()
# Screen Recording switched off while the app runs: the permission window's
# row offers the reopen that shows it, and the reopened copy asks again.
orv_person_test(cli.wizard_revoked_screen ${CMAKE_CURRENT_SOURCE_DIR}/cli/wizard_revoked_screen.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.wizard_revoked_screen PROPERTIES RESOURCE_LOCK running_app)
# With the app running and its items hidden a granted Screen Recording reads
# on, and a grant the app cannot see restarts it.
orv_person_test(cli.permission_running ${CMAKE_CURRENT_SOURCE_DIR}/cli/permission_running.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.permission_running PROPERTIES RESOURCE_LOCK running_app TIMEOUT 900)
# The Dock tile and the privacy row show the app's own icon.
orv_person_test(cli.app_icon_shown ${CMAKE_CURRENT_SOURCE_DIR}/cli/app_icon_shown.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.app_icon_shown PROPERTIES RESOURCE_LOCK running_app)
# The drag helper's tile dropped on System Settings' list over the wizard's window grants.
orv_person_test(cli.drag_helper_drop ${CMAKE_CURRENT_SOURCE_DIR}/cli/drag_helper_drop.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.drag_helper_drop PROPERTIES RESOURCE_LOCK running_app)
# The stepper's permission page: the docked helper keeps clear of its buttons.
orv_person_test(cli.drag_helper_drop_stepper ${CMAKE_CURRENT_SOURCE_DIR}/cli/drag_helper_drop.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} stepper)
set_tests_properties(cli.drag_helper_drop_stepper PROPERTIES RESOURCE_LOCK running_app)
# simmac type says where the text went, and refuses while nothing has the keyboard.
orv_cli_test(cli.simmac_type ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_type.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.simmac_type PROPERTIES RESOURCE_LOCK running_app)
# A press makes its field the keyboard's, a long text arrives whole, a press on a stopped app says so.
orv_cli_test(cli.simmac_input_arrives ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_input_arrives.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.simmac_input_arrives PROPERTIES RESOURCE_LOCK running_app)
# The update experience: the in-use rules, the card rule and the menu insertion.
orv_selftest(--selftest-update-experience)
# The feedback host mode, driven over pipes as its owner would.
orv_cli_test(cli.feedback_host ${CMAKE_CURRENT_SOURCE_DIR}/cli/feedback_host.sh ${ORV_EXE})

# Settings sync: the probe's two-probe exchange and refusals, and the
# vault's self tests, each run as a person runs it.
orv_cli_test(cli.settings_sync_probe ${CMAKE_CURRENT_SOURCE_DIR}/cli/sync_probe.sh $<TARGET_FILE:simmac> ${ORV_EXE})
orv_selftest(--settings-sync-probe-selftest)
orv_selftest(--settings-dedupe-selftest)
orv_selftest(--settings-readfree-selftest)
orv_person_test(cli.settings_selftests_untouched ${CMAKE_CURRENT_SOURCE_DIR}/cli/settings_selftests_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE})
# The read-free self test checks, as the product asks, that waits on a busy
# vault end within a few hundred milliseconds of wall time: run alone, not
# beside seven sanitizer builds competing for the cores.
set_tests_properties(selftest--settings-readfree-selftest cli.settings_selftests_untouched PROPERTIES RUN_SERIAL TRUE)
orv_cli_test(cli.launch_url_cold_start ${CMAKE_CURRENT_SOURCE_DIR}/cli/launch_url_cold_start.sh $<TARGET_FILE:simmac> ${ORV_EXE})

# Every other self test, render and shot of the app leaves the person's
# seats, spacing, preferences and support folder as they were (absent stays
# absent), a few runs of many flags each (pictures land under $HOME/shots).
# The reconnect window shot runs only under the capture service (its refusal
# has its own test), a bare --permission-shot keeps its window until ended,
# and --permission-windowshot rewrites the app's preferences file (not yet
# mended). The arrangement self test keeps its scan high-water in the support
# folder on purpose and has a test of its own. "@HOME@" stands for the run's
# home folder.
orv_person_test(cli.every_selftest_leaves_live_state_a ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --selftest --selftest-focus-guard --selftest-login-gate --selftest-menu-kit
  --selftest-keyring --selftest-update-experience --clamshell-selftest --clock-selftest --calendar-selftest
  --weather-locations-selftest --weather-selftest --hide-selftest --reveal-selftest --legacy-selftest
  --reconnect-selftest --invariant-selftest --census-selftest --power-policy-selftest)
orv_person_test(cli.every_selftest_leaves_live_state_b ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --glyphs-selftest --bucket-selftest --secondrow-selftest --separator-selftest
  --chrome-selftest --hang-recovery-selftest --drain-selftest --charge-selftest --wifi-keychain-selftest
  --combined-selftest --rules-selftest --profiles-selftest --clusters-selftest
  --layout-selftest --restore-await-selftest --realize-retry-selftest --layout-sync-selftest --personas-selftest
  --settings-sync-probe-selftest --settings-dedupe-selftest --settings-readfree-selftest)
orv_person_test(cli.every_render_leaves_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} "--bucket-render shots/bucket" "--glow-render shots/glow"
  "--secondrow-render shots/secondrow" "--permission-render shots/permission-render"
  "--separator-sheet shots/separators.png" "--chevron-sheet shots/chevrons.png"
  "--battery-variant-pngs shots/battery-pngs" --battery-variants "--bluetooth-bar-variants shots/bluetooth-bars")
orv_person_test(cli.every_shot_leaves_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} "--shot-menu-kit @HOME@/shots/menu-kit"
  "--battery-shot shots/battery.png" "--battery-panel-shot shots/battery-panel"
  "--clock-panel-shot shots/clock-panel" "--calendar-shot shots/calendar"
  "--bluetooth-panel-shot shots/bluetooth-panel" "--device-overview-shot shots/devices"
  "--wifi-panel-shot shots/wifi-panel" "--combined-panel-shot shots/combined-panel")
# Quit while the Settings window is being drawn, twenty times: every end is
# clean, no thread left running under the exit.
orv_cli_test(cli.quit_while_drawing ${CMAKE_CURRENT_SOURCE_DIR}/cli/quit_while_drawing.sh $<TARGET_FILE:simmac> ${ORV_EXE})
set_tests_properties(cli.quit_while_drawing PROPERTIES RESOURCE_LOCK running_app TIMEOUT 1500)
# The house rules of the source tree: each folder README maps its headers in
# short lines without outside numbers, each source has its header, and
# threads start through the process's end.
orv_cli_test(cli.house_maps ${CMAKE_CURRENT_SOURCE_DIR}/cli/house_maps.py ${CMAKE_SOURCE_DIR})
