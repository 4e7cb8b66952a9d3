# The scanner's pieces that know nothing of Win32, for the scanner itself and
# for the native unit tests: the settings and report rules of scanner/, the
# engines' portable parts and the program's command line. The test file's text
# is shared with the tests, which build their samples from it.
add_library(mdl32cli_test_file STATIC ${PROJECT_SOURCE_DIR}/engines/builtin/test_file.cpp)
add_library(mdl32cli_portable STATIC
  ${PROJECT_SOURCE_DIR}/scanner/report_lines.cpp
  ${PROJECT_SOURCE_DIR}/scanner/settings_text.cpp
  ${PROJECT_SOURCE_DIR}/scanner/config.cpp
  ${PROJECT_SOURCE_DIR}/scanner/settings_file.cpp
  ${PROJECT_SOURCE_DIR}/engines/builtin/signatures.cpp
  ${PROJECT_SOURCE_DIR}/engines/clamd/clamd_protocol.cpp
  ${PROJECT_SOURCE_DIR}/engines/clamd/server_state.cpp
  ${PROJECT_SOURCE_DIR}/engines/clamd/database_age.cpp
  ${PROJECT_SOURCE_DIR}/engines/clamd/proof_payloads.cpp
  ${PROJECT_SOURCE_DIR}/engines/clamd/handshake_failure.cpp
  ${PROJECT_SOURCE_DIR}/mdl32cli/options.cpp)
target_link_libraries(mdl32cli_portable PUBLIC mdl32cli_test_file tirvex_common)
# The banner names the project's one version, as the version resource does.
target_compile_definitions(mdl32cli_portable PUBLIC TIRVEX_VERSION="${PROJECT_VERSION}")
