# Checks a Windows DLL's headers as `objdump -p` prints them: a 64-bit PE
# file that exports exactly EXPORT, undecorated, and imports only system DLLs,
# so that it loads with nothing beside it.
#
#   cmake -DOBJDUMP=<objdump> -DDLL=<file.dll> -DEXPORT=<name> -P check_dll.cmake
#   cmake -DDUMP=<saved objdump -p output> -DEXPORT=<name> -P check_dll.cmake
#
# Fails with a message naming each fault.
cmake_minimum_required(VERSION 3.25)

if(NOT EXPORT)
    message(FATAL_ERROR "EXPORT is required")
endif()

if(DUMP)
    file(READ "${DUMP}" dump)
    set(subject "${DUMP}")
else()
    execute_process(COMMAND "${OBJDUMP}" -p "${DLL}"
        RESULT_VARIABLE result OUTPUT_VARIABLE dump ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${result}): ${errors}")
    endif()
    set(subject "${DLL}")
endif()

set(faults "")

if(NOT dump MATCHES "file format pei-x86-64")
    list(APPEND faults "is no 64-bit Windows PE file")
endif()

# Exports: the "[Ordinal/Name Pointer] Table" lists one "[   n] name" line per
# exported name and ends at the first empty line.
set(exports "")
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table_at)
if(table_at GREATER_EQUAL 0)
    string(SUBSTRING "${dump}" ${table_at} -1 table)
    string(FIND "${table}" "\n\n" table_end)
    if(table_end GREATER_EQUAL 0)
        string(SUBSTRING "${table}" 0 ${table_end} table)
    endif()
    string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
        string(STRIP "${name}" name)
        list(APPEND exports "${name}")
    endforeach()
endif()
list(LENGTH exports export_count)
if(NOT export_count EQUAL 1 OR NOT exports STREQUAL EXPORT)
    list(JOIN exports ", " shown)
    list(APPEND faults "exports ${export_count} names (${shown}) instead of exactly ${EXPORT}")
endif()

# Imports: every "DLL Name:" must be a system DLL; the C++ runtime, libgcc and
# winpthread are linked in, never imported.
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
set(imports "")
foreach(line IN LISTS import_lines)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND imports "${name}")
    string(TOLOWER "${name}" lower)
    if(NOT lower MATCHES "^(kernel32|shell32|msvcrt|ucrtbase)\\.dll$"
       AND NOT lower MATCHES "^api-ms-win-crt-[a-z0-9-]+\\.dll$")
        list(APPEND faults "imports ${name}, which is no system DLL")
    endif()
endforeach()
if(NOT "KERNEL32.dll" IN_LIST imports)
    list(APPEND faults "imports no KERNEL32.dll (is this objdump -p output?)")
endif()

if(faults)
    list(JOIN faults "\n  " shown)
    message(FATAL_ERROR "${subject}:\n  ${shown}")
endif()
list(JOIN imports ", " shown)
message(STATUS "${subject}: exports ${EXPORT} only; imports ${shown}")
