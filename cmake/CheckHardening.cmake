# Checks the shipped binaries as built: what their headers promise Windows
# (ASLR with the relocations it needs, DEP, no SEH handlers), no time stamp,
# stripped (debug information only in <file>.debug beside, when there is
# one), and exactly the DLLs each one imports. A flag lost, a new import or
# an unstripped file fails.
#
#   cmake -DOBJDUMP=... -DFILES="<Tirvex95.HXP>;<hxphost.exe>;<mdl32cli.exe>" -P CheckHardening.cmake
#
# Included by tests/tools/check_package.cmake, which checks the ZIP's copies.
cmake_minimum_required(VERSION 3.25)

# IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE 0x40, NX_COMPAT 0x100, NO_SEH 0x400.
set(TIRVEX_PE_FLAGS "DYNAMIC_BASE=64;NX_COMPAT=256;NO_SEH=1024")
set(TIRVEX_IMPORTS_Tirvex95.HXP ADVAPI32.dll KERNEL32.dll msvcrt.dll)
set(TIRVEX_IMPORTS_hxphost.exe ADVAPI32.dll KERNEL32.dll msvcrt.dll SHELL32.dll VERSION.dll)
# mdl32cli: WS2_32 is loaded by the clamd engine when it serves; ntdll (in
# every process before any DLL) gives a file's number and a handle's name
# without the volume look-up that KERNEL32's calls make.
set(TIRVEX_IMPORTS_mdl32cli.exe KERNEL32.dll msvcrt.dll ntdll.dll)
# libssp's canary, whose set-up runs at start: in the programs that already
# import ADVAPI32, which it seeds through (not in the plug-in, where it would
# run under the loader lock, nor in mdl32cli, which would gain an import).
set(TIRVEX_STACK_PROTECTED hxphost.exe)

# Appends what is wrong with FILE to the variable named by OUT.
function(tirvex_check_hardening file out)
  get_filename_component(name ${file} NAME)
  set(found "")
  execute_process(COMMAND ${OBJDUMP} -p -h -t ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_VARIABLE dump)
  if(failed)
    set(${out} "${${out}}\n  ${name}: objdump cannot read it: ${dump}" PARENT_SCOPE)
    return()
  endif()

  string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _ "${dump}")
  math(EXPR characteristics "0x${CMAKE_MATCH_1}")
  foreach(flag IN LISTS TIRVEX_PE_FLAGS)
    string(REPLACE "=" ";" flag ${flag})
    list(GET flag 0 flag_name)
    list(GET flag 1 bit)
    math(EXPR set "${characteristics} & ${bit}")
    if(NOT set)
      string(APPEND found "\n  ${name}: ${flag_name} is not set (DllCharacteristics 0x${CMAKE_MATCH_1})")
    endif()
  endforeach()
  if(NOT dump MATCHES "\n[ \t]*[0-9]+ \\.reloc ")
    string(APPEND found "\n  ${name}: no .reloc section, so ASLR cannot move it")
  endif()
  if(NOT dump MATCHES "\nTime/Date[ \t]+Thu Jan  1 00:00:00 1970\n")
    string(REGEX MATCH "\nTime/Date[ \t]+[^\n]+" stamp "${dump}")
    string(APPEND found "\n  ${name}: the header carries a time stamp:${stamp}")
  endif()
  if(dump MATCHES "Time/Date stamp[ \t]+[1-9a-f]")
    string(APPEND found "\n  ${name}: the export table carries a time stamp")
  endif()

  # Stripped: no symbol table and no debug sections, only the link to them.
  if(NOT dump MATCHES "SYMBOL TABLE:\nno symbols")
    string(APPEND found "\n  ${name}: not stripped (it has a symbol table)")
  endif()
  if(dump MATCHES "\\.debug_[a-z]+")
    string(APPEND found "\n  ${name}: holds debug sections")
  endif()
  if(NOT dump MATCHES "\\.gnu_debuglink")
    string(APPEND found "\n  ${name}: has no .gnu_debuglink to its debug information")
  endif()

  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  list(TRANSFORM imports REPLACE "DLL Name: " "")
  list(SORT imports CASE INSENSITIVE)
  set(expected ${TIRVEX_IMPORTS_${name}})
  list(SORT expected CASE INSENSITIVE)
  if(NOT imports STREQUAL expected)
    string(REPLACE ";" ", " imports "${imports}")
    string(REPLACE ";" ", " expected "${expected}")
    string(APPEND found "\n  ${name}: imports ${imports}; expected exactly ${expected}")
  endif()

  # NO_SEH is only true while nothing registers a handler: such code links
  # in msvcrt's _except_handler* or writes the handler chain at fs:[0].
  if(dump MATCHES "_except_handler")
    string(APPEND found "\n  ${name}: imports an SEH handler (_except_handler*), so NO_SEH is not true")
  endif()
  execute_process(COMMAND ${OBJDUMP} -d ${file} OUTPUT_VARIABLE code RESULT_VARIABLE failed)
  if(failed OR code MATCHES ",%fs:0x0\n")
    string(APPEND found "\n  ${name}: writes fs:[0] (registers an SEH handler), so NO_SEH is not true")
  endif()

  if(EXISTS ${file}.debug)
    execute_process(COMMAND ${OBJDUMP} -t ${file}.debug OUTPUT_VARIABLE symbols)
    if(name IN_LIST TIRVEX_STACK_PROTECTED AND NOT symbols MATCHES "___stack_chk_fail\n")
      string(APPEND found "\n  ${name}: built without the stack protector")
    endif()
    if(NOT name IN_LIST TIRVEX_STACK_PROTECTED AND symbols MATCHES "___stack_chk_guard\n")
      string(APPEND found "\n  ${name}: links libssp, whose set-up runs at load")
    endif()
  endif()
  set(${out} "${${out}}${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(problems "")
  foreach(file IN LISTS FILES)
    tirvex_check_hardening(${file} problems)
  endforeach()
  if(problems)
    message(FATAL_ERROR "hardening:${problems}")
  endif()
  message(STATUS "hardening: DYNAMIC_BASE, NX_COMPAT, NO_SEH, no time stamp, stripped and the expected imports in ${FILES}")
endif()
