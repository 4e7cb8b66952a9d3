# The three shipped binaries (Tirvex95.HXP, hxphost.exe, mdl32cli.exe) as
# released: hardened, reproducible and stripped, with their debug information
# beside them in <file>.debug (found by debuggers through .gnu_debuglink).
#
# Every Windows compile (in the top-level CMakeLists.txt) carries -g and maps
# the source and build folders away (-ffile-prefix-map), so two trees at
# different paths give the same bytes; the link writes no time stamp.

# The one version, as Windows wants it: four numbers.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(TIRVEX_VERSION_${part} ${PROJECT_VERSION_${part}})
  if(NOT TIRVEX_VERSION_${part})
    set(TIRVEX_VERSION_${part} 0)
  endif()
endforeach()
set(TIRVEX_FILE_VERSION "${TIRVEX_VERSION_MAJOR}.${TIRVEX_VERSION_MINOR}.${TIRVEX_VERSION_PATCH}.${TIRVEX_VERSION_TWEAK}")

# tirvex_release_binary(TARGET [DESCRIPTION text]): a program gets a version
# resource with DESCRIPTION as its FileDescription; the plug-in gets none (its
# version text is the only version information it gives).
function(tirvex_release_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  if(arg_DESCRIPTION)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    set(TIRVEX_FILE_DESCRIPTION "${arg_DESCRIPTION}")
    set(TIRVEX_ORIGINAL_FILENAME "${name}.exe")
    set(TIRVEX_INTERNAL_NAME "${name}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/release/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
  endif()
  # ASLR and DEP, said out loud (binutils' defaults since 2.36); no SEH
  # handler table, since nothing in these images registers one (the module
  # check looks for any write to fs:[0]); no time stamp in the header.
  target_link_options(${target} PRIVATE -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh -Wl,--no-insert-timestamp)
  # objcopy writes a new header, whose time stamp it takes from SOURCE_DATE_EPOCH.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
