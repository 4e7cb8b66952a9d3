# Makes the release ZIP into a scratch folder and checks that it holds what
# an installation needs. Run as: cmake -DBUILD_DIR=... -P check_package.cmake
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
file(REMOVE_RECURSE ${out})
