# The release: the ZIP, the MSI and a ZIP of the debug information, from the
# build tree's stripped binaries; signed with Authenticode when a certificate
# is configured. `cmake --build --preset windows --target release` runs it.
#
#   cmake -DSETTINGS=<build tree>/release-settings.cmake -DOUTPUT_DIR=<folder> -P make-release.cmake
#
# SETTINGS (written by installer/CMakeLists.txt) sets BUILD_DIR, SOURCE_DIR,
# VERSION, MSI_VERSION, FILE_VERSION, WIXL and MSIBUILD.
#
# Environment:
#   SOURCE_DATE_EPOCH           the ZIP members' time; else the last commit's, else 1980-01-01
#   TIRVEX_SIGN_PFX             a PKCS#12 file with the code-signing certificate and its key
#   TIRVEX_SIGN_PASSWORD_FILE   a file holding its password, or
#   TIRVEX_SIGN_PASSWORD        the password itself
#   TIRVEX_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (none: the signature carries no time stamp)
#
# Unsigned, the same commit gives the same Tirvex95.HXP, hxphost.exe,
# mdl32cli.exe and ZIP bytes in any build tree; the MSI differs in what
# wixl makes up anew each run (see docs/release.md, "Reproducing a build").
cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})
get_filename_component(OUTPUT_DIR "${OUTPUT_DIR}" ABSOLUTE)
foreach(variable BUILD_DIR SOURCE_DIR OUTPUT_DIR VERSION MSI_VERSION FILE_VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make-release.cmake: ${variable} is not set")
  endif()
endforeach()
set(binaries Tirvex95.HXP hxphost.exe scanner/mdl32cli.exe)

# The ZIPs' time: DOS times start in 1980.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(epoch "")
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  set(epoch 315532800)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP zip_time "%Y-%m-%d %H:%M:%S UTC" UTC)  # only for the message

set(name Tirvex95-${VERSION}-win32)
set(stage ${OUTPUT_DIR}/${name})
file(REMOVE_RECURSE ${OUTPUT_DIR})
file(MAKE_DIRECTORY ${OUTPUT_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "staging the package's files failed:\n${log}")
endif()

# --- Signing, when configured: first the binaries, which then go into both
# packages, last the MSI.
set(sign_pfx "$ENV{TIRVEX_SIGN_PFX}")
if(sign_pfx)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  set(password_file "$ENV{TIRVEX_SIGN_PASSWORD_FILE}")
  set(scratch_password "")
  if(NOT password_file)
    # Handed over in a file of our own (mode 600) rather than on a command line that others can read.
    set(scratch_password ${OUTPUT_DIR}/.sign-password)
    set(password_file ${scratch_password})
  endif()
  set(timestamp "")
  if(NOT "$ENV{TIRVEX_SIGN_TIMESTAMP_URL}" STREQUAL "")
    set(timestamp -ts "$ENV{TIRVEX_SIGN_TIMESTAMP_URL}")
  endif()
  function(sign)
    foreach(file IN LISTS ARGN)
      execute_process(COMMAND ${OSSLSIGNCODE} sign -pkcs12 ${sign_pfx} -readpass ${password_file} -h sha256
                              -n Tirvex95 ${timestamp} -in ${file} -out ${file}.signed
                      RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
      if(NOT status EQUAL 0)
        break()
      endif()
      file(RENAME ${file}.signed ${file})
    endforeach()
    if(scratch_password)
      file(REMOVE ${scratch_password})  # made anew for the next call
    endif()
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "signing ${file} failed:\n${log}")
    endif()
  endfunction()
  function(write_password)
    if(scratch_password)
      file(TOUCH ${scratch_password})  # mode 600 before the password goes in
      file(CHMOD ${scratch_password} PERMISSIONS OWNER_READ OWNER_WRITE)
      file(WRITE ${scratch_password} "$ENV{TIRVEX_SIGN_PASSWORD}")
    endif()
  endfunction()
  set(binary_paths ${binaries})
  list(TRANSFORM binary_paths PREPEND ${stage}/)
  write_password()
  sign(${binary_paths})
endif()

# --- The ZIPs: members in a fixed order, with fixed times and modes.
function(make_zip zip folder)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${OUTPUT_DIR} ${folder}/*)
  list(SORT files)
  foreach(file IN LISTS files)
    file(CHMOD ${OUTPUT_DIR}/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  execute_process(COMMAND touch -d @${epoch} -- ${files} WORKING_DIRECTORY ${OUTPUT_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot set the times of the files for ${zip}")
  endif()
  # Info-ZIP without its extra fields (-X: no access and change times, no
  # owner) and without folder entries; DOS times are local times, so in UTC.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -D -q ${zip} -- ${files}
                  WORKING_DIRECTORY ${OUTPUT_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "making ${zip} failed:\n${log}")
  endif()
endfunction()
make_zip(${OUTPUT_DIR}/${name}.zip ${stage})

set(symbols ${OUTPUT_DIR}/Tirvex95-${VERSION}-symbols)
foreach(binary IN LISTS binaries)
  get_filename_component(folder ${binary} DIRECTORY)
  file(COPY ${BUILD_DIR}/bin/${binary}.debug DESTINATION ${symbols}/${folder})
endforeach()
make_zip(${symbols}.zip ${symbols})
file(REMOVE_RECURSE ${symbols})

# --- The MSI, from the very files of the ZIP.
set(msi ${OUTPUT_DIR}/Tirvex95-${VERSION}.msi)
execute_process(COMMAND ${CMAKE_COMMAND} -DSTAGE=${stage} -DVERSION=${MSI_VERSION} -DPLUGIN_VERSION=${FILE_VERSION}
                        -DOUTPUT=${msi} -DWIXL=${WIXL} -DMSIBUILD=${MSIBUILD}
                        -DINSTALL_ACTIONS=${BUILD_DIR}/bin/install_actions.dll
                        -P ${SOURCE_DIR}/installer/build-msi.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "making the MSI failed:\n${log}")
endif()
if(sign_pfx)
  write_password()
  sign(${msi})
endif()

set(sums "")
foreach(file ${name}.zip Tirvex95-${VERSION}-symbols.zip Tirvex95-${VERSION}.msi)
  file(SHA256 ${OUTPUT_DIR}/${file} hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${OUTPUT_DIR}/SHA256SUMS "${sums}")
if(sign_pfx)
  set(signed "signed")
else()
  set(signed "unsigned: set TIRVEX_SIGN_PFX to sign")
endif()
message(STATUS "release in ${OUTPUT_DIR} (${signed}; ZIP times ${zip_time}):\n${sums}")
