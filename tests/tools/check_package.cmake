# Makes the release ZIP into a scratch folder and checks that it holds what
# an installation needs, and that the MSI installs every file of the ZIP but
# the README and the registry example. Run as: cmake -DBUILD_DIR=... -P check_package.cmake
set(out ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${out} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB zips ${out}/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one ZIP in ${out}, found: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
foreach(entry Tirvex95.HXP hxphost.exe scanner/mdl32cli.exe scanner/signatures.txt scanner/mdl32cli.ini.example
              tirvex95.h README.md tirvex-scanner-path.reg)
  if(NOT listing MATCHES "/${entry}(\n|$)")
    message(FATAL_ERROR "${entry} is missing from the package:\n${listing}")
  endif()
endforeach()

# The MSI's File table against the ZIP (a name may come as "SHORT|long name").
include(${BUILD_DIR}/CPackConfig.cmake)
set(msi ${BUILD_DIR}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}.msi)
find_program(MSIINFO msiinfo REQUIRED)
execute_process(COMMAND ${MSIINFO} export ${msi} File OUTPUT_VARIABLE files RESULT_VARIABLE status
                ERROR_VARIABLE files)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the File table of ${msi}:\n${files}")
endif()
string(REGEX MATCHALL "[^\n]+" entries "${listing}")
foreach(entry IN LISTS entries)
  get_filename_component(name ${entry} NAME)
  if(entry MATCHES "/$" OR name MATCHES "^(README.md|tirvex-scanner-path.reg)$")
    continue()
  endif()
  string(REPLACE "." "\\." pattern ${name})
  if(NOT files MATCHES "\n[^\t]*\t[^\t]*\t([^\t|]*\\|)?${pattern}\t")
    message(FATAL_ERROR "${name} of the ZIP is missing from ${msi}:\n${files}")
  endif()
endforeach()
file(REMOVE_RECURSE ${out})
