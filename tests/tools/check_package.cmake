# Makes the release (unsigned) into a scratch folder and checks it: the ZIP
# holds what an installation needs, with the very stripped and hardened
# binaries of the build tree and the fixed member time of SOURCE_DATE_EPOCH;
# the symbols ZIP holds their debug information; the ZIP has the README with
# every page it links to; the MSI installs every file of the ZIP but the
# README, its pages and the registry example, and its File table gives each
# of the three binaries the one version.
# Run as: cmake -DBUILD_DIR=... -P check_package.cmake
get_filename_component(out ${BUILD_DIR}/package-check ABSOLUTE)
include(${BUILD_DIR}/release-settings.cmake)
include(${SOURCE_DIR}/cmake/CheckHardening.cmake)
set(epoch 1700000000)  # 2023-11-14 22:13:20 UTC, a time no file of the tree has
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
set(ENV{TIRVEX_SIGN_PFX} "")
execute_process(COMMAND ${CMAKE_COMMAND} -DSETTINGS=${BUILD_DIR}/release-settings.cmake -DOUTPUT_DIR=${out}
                        -P ${SOURCE_DIR}/cmake/release/make-release.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the release failed:\n${output}")
endif()
set(top Tirvex95-${VERSION}-win32)
set(zip ${out}/${top}.zip)
set(msi ${out}/Tirvex95-${VERSION}.msi)
foreach(file ${zip} ${msi} ${out}/Tirvex95-${VERSION}-symbols.zip ${out}/SHA256SUMS)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the release made no ${file}")
  endif()
endforeach()

set(unpacked ${out}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
foreach(archive ${top}.zip Tirvex95-${VERSION}-symbols.zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${out}/${archive} WORKING_DIRECTORY ${unpacked}
                  RESULT_VARIABLE status)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
set(problems "")
foreach(entry Tirvex95.HXP hxphost.exe scanner/mdl32cli.exe scanner/signatures.txt scanner/mdl32cli.ini.example
              tirvex95.h README.md tirvex-scanner-path.reg)
  if(NOT listing MATCHES "(^|\n)${top}/${entry}(\n|$)")
    string(APPEND problems "\n  ${entry} is missing from the ZIP")
  endif()
  file(TIMESTAMP ${unpacked}/${top}/${entry} time "%s" UTC)
  if(NOT time STREQUAL epoch)
    string(APPEND problems "\n  ${entry} has the time ${time} in the ZIP, not SOURCE_DATE_EPOCH ${epoch}")
  endif()
endforeach()
# The README's links to its pages hold in the ZIP, so that no page is left out.
file(READ ${unpacked}/${top}/README.md readme)
string(REGEX MATCHALL "\\(docs/[^)#]+" pages "${readme}")
list(REMOVE_DUPLICATES pages)
if(NOT pages)
  string(APPEND problems "\n  the ZIP's README links to no page of docs/")
endif()
foreach(page IN LISTS pages)
  string(SUBSTRING "${page}" 1 -1 page)
  if(NOT EXISTS ${unpacked}/${top}/${page})
    string(APPEND problems "\n  the README links to ${page}, which the ZIP lacks")
  endif()
endforeach()
foreach(binary Tirvex95.HXP hxphost.exe scanner/mdl32cli.exe)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${unpacked}/${top}/${binary} ${BUILD_DIR}/bin/${binary}
                  RESULT_VARIABLE differs)
  if(differs)
    string(APPEND problems "\n  ${binary} of the ZIP is not the build tree's stripped file")
  endif()
  tirvex_check_hardening(${unpacked}/${top}/${binary} problems)
  if(NOT EXISTS ${unpacked}/Tirvex95-${VERSION}-symbols/${binary}.debug)
    string(APPEND problems "\n  the symbols ZIP has no ${binary}.debug")
  endif()
endforeach()

# The MSI's File table against the ZIP (a name may come as "SHORT|long name").
find_program(MSIINFO msiinfo REQUIRED)
execute_process(COMMAND ${MSIINFO} export ${msi} File OUTPUT_VARIABLE files RESULT_VARIABLE status
                ERROR_VARIABLE files)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the File table of ${msi}:\n${files}")
endif()
string(REGEX MATCHALL "[^\n]+" entries "${listing}")
foreach(entry IN LISTS entries)
  get_filename_component(name ${entry} NAME)
  if(entry MATCHES "/$" OR entry MATCHES "/docs/" OR name MATCHES "^(README.md|tirvex-scanner-path.reg)$")
    continue()
  endif()
  string(REPLACE "." "\\." pattern ${name})
  if(NOT files MATCHES "\n[^\t]*\t[^\t]*\t([^\t|]*\\|)?${pattern}\t")
    string(APPEND problems "\n  ${name} of the ZIP is missing from the MSI")
  endif()
endforeach()
# File, Component_, FileName, FileSize, Version: the same version for all three.
foreach(name Tirvex95.HXP hxphost.exe mdl32cli.exe)
  string(REPLACE "." "\\." pattern ${name})
  if(NOT files MATCHES "\n${pattern}\t[^\t]*\t[^\t]*\t[0-9]+\t([^\t]*)\t")
    string(APPEND problems "\n  the MSI has no File row ${name}")
  elseif(NOT CMAKE_MATCH_1 STREQUAL FILE_VERSION)
    string(APPEND problems "\n  the MSI gives ${name} the version '${CMAKE_MATCH_1}', not ${FILE_VERSION}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "the release in ${out}:${problems}\n${listing}\n${files}")
endif()
file(REMOVE_RECURSE ${out})
