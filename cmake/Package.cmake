# What the release ships: the plug-in, the host tool, the mdl32cli scanner in
# a folder of its own (as it would be installed apart from the plug-in), the
# C header for hosts, the README with the pages it links to (docs/), and an
# example of the registry value. These install rules fill the ZIP and the MSI
# alike (cmake/release/make-release.cmake, installer/build-msi.cmake); the MSI
# installs only the programs, the header and the scanner's files.
install(FILES $<TARGET_FILE:tirvex95> $<TARGET_FILE:hxphost> DESTINATION .)
install(FILES $<TARGET_FILE:mdl32cli> ${PROJECT_SOURCE_DIR}/engines/builtin/signatures.txt
              ${PROJECT_SOURCE_DIR}/mdl32cli/mdl32cli.ini.example DESTINATION scanner)
install(FILES ${PROJECT_SOURCE_DIR}/include/tirvex95.h ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/tools/install/tirvex-scanner-path.reg
        DESTINATION .)
file(GLOB tirvex_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
# The clamd.conf settings and the HAProxy set-up that the pages link to go with them.
install(FILES ${tirvex_pages} ${PROJECT_SOURCE_DIR}/docs/clamd.conf.excerpt ${PROJECT_SOURCE_DIR}/docs/haproxy.cfg.example
        DESTINATION docs)
