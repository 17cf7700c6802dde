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
