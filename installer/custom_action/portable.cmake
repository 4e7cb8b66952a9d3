# The custom actions' piece that knows nothing of Win32, for the DLL and for
# the native unit tests: mdl32cli.ini from the installer's properties, checked
# by the scanner's own settings parser (mdl32cli/portable.cmake, included first).
add_library(install_actions_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/scanner_settings.cpp)
target_link_libraries(install_actions_settings PUBLIC mdl32cli_portable)
