# The scanner's pieces that know nothing of Win32, for the scanner itself and
# for the native unit tests. The test file's text is shared with the tests,
# which build their samples from it.
set(MDL32CLI_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(mdl32cli_test_file STATIC ${MDL32CLI_DIR}/engines/builtin/test_file.cpp)
add_library(mdl32cli_portable STATIC
  ${MDL32CLI_DIR}/options.cpp
  ${MDL32CLI_DIR}/report_lines.cpp
  ${MDL32CLI_DIR}/config.cpp
  ${MDL32CLI_DIR}/engines/builtin/signatures.cpp
  ${MDL32CLI_DIR}/engines/clamd/clamd_protocol.cpp
  ${MDL32CLI_DIR}/engines/clamd/server_state.cpp
  ${MDL32CLI_DIR}/engines/clamd/database_age.cpp
  ${MDL32CLI_DIR}/engines/clamd/proof_payloads.cpp)
target_link_libraries(mdl32cli_portable PUBLIC mdl32cli_test_file tirvex_common)
