# Command-line behaviour of the executable, and the product's self-test flags.
# expect.sh CODE TEXT -- command...: the run must end with CODE and print TEXT.
orv_cli_test(cli.unknown_flag ${EXPECT} 2
  "Orvelline: '--no-such-flag' is not a flag this app knows, so nothing was launched."
  -- ${ORV_EXE} --no-such-flag --also-unknown plain)
orv_cli_test(cli.unknown_flag_usage ${EXPECT} 2
  "Useful ones: --remote census | render-layout <png> | render-row <png> [row2] | restore-layout | collapse | expand, --selftest, --arrangement-report, --glyph-report."
  -- ${ORV_EXE} --no-such-flag)
orv_cli_test(cli.help_flag ${EXPECT} 2
  "Orvelline: '-h' is not a flag this app knows, so nothing was launched."
  -- ${ORV_EXE} -h)
orv_cli_test(cli.known_flag_wins ${EXPECT} 0 "No events recorded yet (" -- ${ORV_EXE} --no-such-flag --events)
orv_cli_test(cli.events_empty ${EXPECT} 0 "No events recorded yet (" -- ${ORV_EXE} --events)
orv_cli_test(cli.app_role_terminates ${CMAKE_CURRENT_SOURCE_DIR}/cli/app_role.sh ${ORV_EXE})
orv_cli_test(cli.lazy_libraries ${CMAKE_CURRENT_SOURCE_DIR}/cli/lazy_libraries.sh ${ORV_EXE})

# The census: the default bar of a fresh simulated Mac, and honest answers
# when Accessibility is revoked.
orv_selftest(--census-selftest)
orv_cli_test(cli.census_dump_default_bar ${EXPECT} 0 "label=[Dropbox]" -- ${ORV_EXE} --census-dump)
set(CENSUS_REVOKED ${CMAKE_CURRENT_SOURCE_DIR}/cli/census_revoked.sh $<TARGET_FILE:simmac> ${ORV_EXE})
# (CMake splits arguments at semicolons, so each text stops short of one.)
orv_cli_test(cli.census_dump_revoked ${CENSUS_REVOKED} 1 "Accessibility not granted" --census-dump)
orv_cli_test(cli.census_selftest_revoked ${CENSUS_REVOKED} 0
  "accessibility grant: NOT GRANTED (honest state" --census-selftest)
orv_selftest(--hang-recovery-selftest)

# Chrome tokens hold the contrast floor in both appearances.
orv_selftest(--chrome-selftest)

# The simulated Mac's tool: the default bar as text and as a picture,
# refusals, a damaged state file, a person's Command-drag.
orv_cli_test(simmac.show_default_bar ${EXPECT} 0
  "Menu bar of display 1: x 0 to 1512, top 0, height 37, notch dead zone x 664 to 848"
  -- $<TARGET_FILE:simmac> show)
orv_cli_test(simmac.tool ${CMAKE_CURRENT_SOURCE_DIR}/cli/simmac_tool.sh $<TARGET_FILE:simmac>)

# Divider planning and item spacing: the self tests, the live report, and the
# person's seats and spacing untouched by either self test.
orv_selftest(--divider-selftest)
orv_selftest(--spacing-selftest)
orv_cli_test(cli.divider_report_without_plan ${EXPECT} 0
  "REFUSED: No arrangement imported yet, so there is nothing to aim for." -- ${ORV_EXE} --divider-report)
orv_cli_test(cli.divider_report_revoked ${CENSUS_REVOKED} 1
  "Accessibility is not granted, so the live bar cannot be read." --divider-report)
orv_cli_test(cli.selftests_leave_live_state ${CMAKE_CURRENT_SOURCE_DIR}/cli/live_state_untouched.sh
  $<TARGET_FILE:simmac> ${ORV_EXE} --divider-selftest --spacing-selftest)

# Divider and toggle looks: the pixel self test and the two contact sheets.
orv_selftest(--separator-selftest)
orv_cli_test(cli.style_sheets ${CMAKE_CURRENT_SOURCE_DIR}/cli/style_sheets.sh ${ORV_EXE})

# The general self test; the focus guard's own checks and its decoy, armed
# and unarmed.
orv_selftest(--selftest)
orv_selftest(--selftest-focus-guard)
orv_cli_test(cli.focus_guard_decoy ${CMAKE_CURRENT_SOURCE_DIR}/cli/focus_guard_decoy.sh ${ORV_EXE})
orv_cli_test(cli.selftest_leaves_no_files ${CMAKE_CURRENT_SOURCE_DIR}/cli/selftest_leaves_no_files.sh ${ORV_EXE})
