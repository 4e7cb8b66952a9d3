# Builds Tirvex95-<version>.msi from Tirvex95.wxs and the files of the release
# package. wixl writes the tables it knows; msibuild adds what it does not.
#
#   cmake -DSTAGE=<folder with the package's files> -DVERSION=1.2.3 -DOUTPUT=<file.msi>
#         [-DBUILD_DIR=<build tree>] [-DPLUGIN_VERSION=1.2.3.0] [-DWIXL=wixl] [-DMSIBUILD=msibuild]
#         -P build-msi.cmake
#
# With BUILD_DIR, STAGE is first filled from the build tree's install rules,
# the very files the ZIP gets, and the MSI is only made again when they, this
# script or the .wxs changed (every build runs this; so does cpack, and the
# tests read the MSI meanwhile). The installer tests run it without BUILD_DIR
# on the same STAGE for an older, a newer and a rebuilt package.
# --- The custom actions (custom_action/): begin ---
# -DINSTALL_ACTIONS=<install_actions.dll>, else BUILD_DIR's bin/install_actions.dll:
# the DLL goes into the Binary table, not into the ZIP.
if(NOT INSTALL_ACTIONS AND BUILD_DIR)
  set(INSTALL_ACTIONS ${BUILD_DIR}/bin/install_actions.dll)
endif()
# --- The custom actions: end ---
foreach(variable STAGE VERSION OUTPUT INSTALL_ACTIONS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "build-msi.cmake: ${variable} is not set")
  endif()
endforeach()
if(NOT WIXL)
  set(WIXL wixl)
endif()
if(NOT MSIBUILD)
  set(MSIBUILD msibuild)
endif()

get_filename_component(output ${OUTPUT} ABSOLUTE)
if(BUILD_DIR)
  set(fresh ${STAGE}.new)
  file(REMOVE_RECURSE ${fresh})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${fresh}
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "staging the package's files failed:\n${log}")
  endif()
  set(fingerprint "${VERSION}\n")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${fresh} ${fresh}/*)
  list(SORT files)
  foreach(file IN LISTS files)
    file(SHA256 ${fresh}/${file} hash)
    string(APPEND fingerprint "${file} ${hash}\n")
  endforeach()
  foreach(file Tirvex95.wxs build-msi.cmake)
    file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/${file} hash)
    string(APPEND fingerprint "${file} ${hash}\n")
  endforeach()
  file(SHA256 ${INSTALL_ACTIONS} hash)
  string(APPEND fingerprint "install_actions.dll ${hash}\n")
  set(fingerprint_file ${output}.inputs)
  if(EXISTS ${output} AND EXISTS ${fingerprint_file})
    file(READ ${fingerprint_file} previous)
    if(previous STREQUAL fingerprint)
      file(REMOVE_RECURSE ${fresh})
      return()
    endif()
  endif()
  file(REMOVE_RECURSE ${STAGE})
  file(RENAME ${fresh} ${STAGE})
endif()

# The example configuration of the mdl32cli scanner goes in when the package has one.
if(EXISTS ${STAGE}/scanner/mdl32cli.ini.example)
  set(ini_example yes)
else()
  set(ini_example no)
endif()

# wixl wants File sources relative to where it runs. The package is made
# under a scratch name and then renamed, so no reader sees half of it.
set(final ${output})
set(output ${final}.part)
file(REMOVE ${output})
get_filename_component(install_actions ${INSTALL_ACTIONS} ABSOLUTE)
file(RELATIVE_PATH install_actions ${STAGE} ${install_actions})  # wixl takes no absolute source
execute_process(COMMAND ${WIXL} -a x86 -D Version=${VERSION} -D IniExample=${ini_example}
                        -D InstallActions=${install_actions} -o ${output}
                        ${CMAKE_CURRENT_LIST_DIR}/Tirvex95.wxs
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0 OR NOT EXISTS ${output})
  message(FATAL_ERROR "wixl failed:\n${log}")
endif()

# What wixl 0.101 cannot say in the .wxs:
#
# - A folder chosen with INSTALLDIR= is found again from the installed plug-in
#   or host tool (CompLocator, file key path, no Signature row: the property
#   is the file's folder), so that repair, upgrade and uninstall use it; Wine
#   would otherwise fall back to the default folder and leave the files behind.
# - The same version built again (a new product code) replaces the installed
#   one in place instead of landing beside it: the upgrade range includes its
#   upper end (msidbUpgradeAttributesVersionMaxInclusive, 512). Attributes is
#   part of the row's key, so the row is made anew.
# - The older version is removed before anything of this one is installed, so
#   that a changed INSTALLDIR cannot leave the two sharing components.
# - The scanner's registry value Path is written (WriteRegistryValues) and
#   removed (RemoveRegistryValues) only while it is missing or names this
#   installation's scanner folder (SCANNERPATHOURS, decided after CostFinalize
#   when INSTALLDIR is known): a Path that names another scanner is never
#   overwritten or removed, also when it was changed after this install.
#   The component's own Condition cannot do this: it is decided before the
#   folder is known and is not looked at again on repair and uninstall.
# - The search results are secure properties, so that they reach the
#   elevated part of a per-machine install on Windows.
file(READ ${CMAKE_CURRENT_LIST_DIR}/Tirvex95.wxs wxs)
string(REGEX MATCH "UpgradeCode=\"([0-9A-F-]+)\"" _ "${wxs}")
set(upgrade_code ${CMAKE_MATCH_1})
function(msi_query query)
  execute_process(COMMAND ${MSIBUILD} ${output} -q "${query}" RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    file(REMOVE ${output})
    message(FATAL_ERROR "msibuild failed on: ${query}\n${log}")
  endif()
endfunction()
msi_query("CREATE TABLE `CompLocator` (`Signature_` CHAR(72) NOT NULL, `ComponentId` CHAR(38) NOT NULL, `Type` SHORT PRIMARY KEY `Signature_`)")
foreach(component Plugin HostTool)
  string(REGEX MATCH "<Component Id=\"${component}\" Guid=\"([0-9A-F-]+)\"" _ "${wxs}")
  set(signature Previous${component})
  msi_query("INSERT INTO `CompLocator` (`Signature_`, `ComponentId`, `Type`) VALUES ('${signature}', '{${CMAKE_MATCH_1}}', 1)")
  msi_query("INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('PREVIOUSINSTALLDIR', '${signature}')")
endforeach()
msi_query("DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'")
msi_query("INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('{${upgrade_code}}', '${VERSION}', 513, 'WIX_UPGRADE_DETECTED')")
msi_query("UPDATE `InstallExecuteSequence` SET `Sequence` = 1401 WHERE `Action` = 'RemoveExistingProducts'")
foreach(action WriteRegistryValues RemoveRegistryValues)
  msi_query("UPDATE `InstallExecuteSequence` SET `Condition` = 'SCANNERPATHOURS' WHERE `Action` = '${action}'")
endforeach()

# - Every binary has a version in the File table, so that Windows Installer's
#   versioned-file rules replace it on upgrade and repair, whatever its date:
#   the programs' from their version resources, the plug-in, which carries
#   none, by its row alone (what WiX calls DefaultVersion): PLUGIN_VERSION,
#   else the programs' version, which comes from the same one version.
function(pe_file_version file out)  # FILEVERSION of VS_FIXEDFILEINFO, or empty
  file(READ ${file} hex HEX)
  string(FIND "${hex}" "bd04effe00000100" at)  # its signature, then structure version 1.0
  math(EXPR odd "${at} % 2")
  if(at LESS 0 OR odd)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(words "")
  foreach(offset 16 24)  # dwFileVersionMS, dwFileVersionLS, each two little-endian words
    math(EXPR start "${at} + ${offset}")
    string(SUBSTRING "${hex}" ${start} 8 dword)
    foreach(half 4 0)
      string(SUBSTRING "${dword}" ${half} 4 word)
      string(SUBSTRING "${word}" 2 2 high)
      string(SUBSTRING "${word}" 0 2 low)
      math(EXPR number "0x${high}${low}")
      list(APPEND words ${number})
    endforeach()
  endforeach()
  list(JOIN words "." version)
  set(${out} ${version} PARENT_SCOPE)
endfunction()
pe_file_version(${STAGE}/hxphost.exe host_version)
pe_file_version(${STAGE}/scanner/mdl32cli.exe scanner_version)
if(NOT host_version OR NOT scanner_version)
  file(REMOVE ${output})
  message(FATAL_ERROR "hxphost.exe or mdl32cli.exe in ${STAGE} has no version resource")
endif()
if(NOT PLUGIN_VERSION)
  set(PLUGIN_VERSION ${host_version})
endif()
foreach(row "Tirvex95.HXP=${PLUGIN_VERSION}" "hxphost.exe=${host_version}" "mdl32cli.exe=${scanner_version}")
  string(REPLACE "=" ";" row ${row})
  list(GET row 0 file_id)
  list(GET row 1 file_version)
  msi_query("UPDATE `File` SET `Version` = '${file_version}' WHERE `File` = '${file_id}'")
endforeach()
msi_query("UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;EXISTINGSCANNERPATH;PREVIOUSINSTALLDIR' WHERE `Property` = 'SecureCustomProperties'")
# --- The custom actions (custom_action/): begin ---
# The record's search result is a secure property too, added to the list above.
get_filename_component(msitools ${MSIBUILD} DIRECTORY)
find_program(MSIINFO msiinfo HINTS ${msitools})
execute_process(COMMAND ${MSIINFO} export ${output} Property RESULT_VARIABLE status OUTPUT_VARIABLE properties
                ERROR_VARIABLE log)
if(NOT status EQUAL 0 OR NOT properties MATCHES "\nSecureCustomProperties\t([^\r\n]+)")
  file(REMOVE ${output})
  message(FATAL_ERROR "msiinfo cannot read SecureCustomProperties:\n${log}")
endif()
# The scanner's settings given at install reach its elevated part as well.
msi_query("UPDATE `Property` SET `Value` = '${CMAKE_MATCH_1};RECORDEDSCANNERPATH;CLAMD_SERVERS;CLAMD_ORDER;CLAMD_MAX_SIZE' WHERE `Property` = 'SecureCustomProperties'")
# --- The custom actions: end ---
file(RENAME ${output} ${final})
if(BUILD_DIR)
  file(WRITE ${fingerprint_file} "${fingerprint}")
endif()
