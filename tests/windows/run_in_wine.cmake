# Runs one Windows program under Wine in a new prefix of its own (so it has its
# own common application data folder and log files), made in a temporary folder;
# then stops that prefix's wineserver only and removes the prefix. Every Wine
# call is bounded. On Windows itself the program runs directly.
#
#   cmake -DWINE=<wine> -DWINESERVER=<wineserver> -DPROGRAM=<x.exe> [-DARGS=a;b] -P run_in_wine.cmake
#
# Without Wine on Linux it prints "SKIPPED: ..." (the tests' skip marker) and passes.
cmake_minimum_required(VERSION 3.25)

get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
if(CMAKE_HOST_WIN32)
    execute_process(COMMAND "${PROGRAM}" ${ARGS} WORKING_DIRECTORY "${program_dir}"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} failed (${result})")
    endif()
    return()
endif()

if(NOT WINE OR NOT EXISTS "${WINE}")
    message("SKIPPED: Wine is not installed; the programs were built but not run")
    return()
endif()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(temp "$ENV{TMPDIR}")
else()
    set(temp "/tmp")
endif()
string(RANDOM LENGTH 10 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" tag)
set(prefix "${temp}/qor-wine-${tag}")

set(ENV{WINEPREFIX} "${prefix}")
set(ENV{WINEDEBUG} "-all")
# No runtime downloads or installer dialogs while the prefix is made.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})

function(stop_prefix)
    # WINEPREFIX is set: this stops the server of this prefix only.
    if(WINESERVER)
        execute_process(COMMAND "${WINESERVER}" -k TIMEOUT 30 OUTPUT_QUIET ERROR_QUIET)
    endif()
    file(REMOVE_RECURSE "${prefix}")
endfunction()

execute_process(COMMAND "${WINE}" wineboot --init
    TIMEOUT 300 RESULT_VARIABLE boot OUTPUT_VARIABLE boot_out ERROR_VARIABLE boot_err)
if(NOT boot EQUAL 0)
    stop_prefix()
    message(FATAL_ERROR "wineboot --init failed (${boot}):\n${boot_out}${boot_err}")
endif()

# The program's output streams straight to ctest's log as it runs.
execute_process(COMMAND "${WINE}" "${PROGRAM}" ${ARGS}
    WORKING_DIRECTORY "${program_dir}"
    TIMEOUT 1500 RESULT_VARIABLE result)
stop_prefix()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} under Wine failed (${result})")
endif()
