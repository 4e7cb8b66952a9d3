# Checks the built plug-in file itself: a PE32 i386 DLL that names itself
# Tirvex95.HXP, exports exactly the seventeen entry points under their fixed
# ordinals, and imports nothing but DLLs that every Windows has.
# Run as: cmake -DOBJDUMP=... -DMODULE=... -P CheckModule.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${MODULE}")
endif()

set(problems "")
function(expect regex what)  # a function, so that the regex is not re-escaped
  if(NOT dump MATCHES "${regex}")
    set(problems "${problems}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()

expect("file format pei-i386" "not a PE32 i386 image")
expect("Characteristics [^\n]*\n([^\n]*\n)*[^\n]*DLL" "not flagged as a DLL")
expect("Name[ \t]+[0-9a-f]+ Tirvex95\\.HXP\n" "export table does not record the name Tirvex95.HXP")

set(names HXP_CureStream HXP_CheckStream HXP_CureMemory HXP_CheckMemory HXP_CureFile HXP_CheckFile
          HXP_StreamChecking HXP_FileChecking HXP_MemoryChecking HXP_Setup HXP_GetStatus
          HXP_GetCfgData HXP_SetCfgData HXP_GetVersion HXP_GetName HXP_Uninitialize HXP_Initialize)
expect("Export Address Table[ \t]+0+11\n" "export table does not hold exactly 17 functions")
expect("Ordinal Base 1\n" "ordinals do not start at 1")
set(ordinal 1)
foreach(name IN LISTS names)
  # objdump lists the name table as "[index] name", index = ordinal - base.
  math(EXPR index "${ordinal} - 1")
  string(LENGTH "${index}" digits)
  set(pad "   ")
  if(digits EQUAL 2)
    set(pad "  ")
  endif()
  expect("\\[${pad}${index}\\] ${name}\n" "${name} is not exported undecorated at ordinal ${ordinal}")
  math(EXPR ordinal "${ordinal} + 1")
endforeach()
if(dump MATCHES "\\] _?HXP_[A-Za-z]+@")
  string(APPEND problems "\n  a decorated name is exported")
endif()

set(system_dlls KERNEL32.dll ADVAPI32.dll msvcrt.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
foreach(dll IN LISTS imports)
  if(NOT dll IN_LIST system_dlls)
    string(APPEND problems "\n  imports ${dll}, which is not a system DLL")
  endif()
endforeach()

# The plug-in's code is built without exceptions, so nothing of the C++
# runtime belongs in it; one library call that can throw (a substr, say)
# links the runtime's exception machinery in and grows the file eightfold.
file(SIZE ${MODULE} size)
if(size GREATER 65536)
  string(APPEND problems "\n  ${size} bytes, more than 64 KiB: has code that can throw linked in the C++ runtime?")
endif()

if(problems)
  message(FATAL_ERROR "${MODULE}:${problems}")
endif()
list(JOIN imports ", " import_list)
message(STATUS "Tirvex95.HXP: ${size} bytes; ${import_list}")
