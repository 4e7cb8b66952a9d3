# Release package: `cpack` in the Windows build tree makes a ZIP with the
# plug-in, the host tool, the stand-in scanner in a folder of its own (as it
# would be installed apart from the plug-in), the C header for hosts, the
# README and an example of the registry value.
install(FILES $<TARGET_FILE:tirvex95> $<TARGET_FILE:hxphost> DESTINATION .)
install(FILES $<TARGET_FILE:mdl32cli> ${PROJECT_SOURCE_DIR}/mdl32cli/engines/builtin/signatures.txt
              ${PROJECT_SOURCE_DIR}/mdl32cli/mdl32cli.ini.example DESTINATION scanner)
install(FILES ${PROJECT_SOURCE_DIR}/include/tirvex95.h ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/tools/install/tirvex-scanner-path.reg
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tirvex95)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tirvex95.HXP anti-virus plug-in, host tool and stand-in scanner")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
