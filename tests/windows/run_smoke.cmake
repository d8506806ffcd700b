# Runs the smoke program under Wine in a new Windows prefix of its own, made in
# a temporary folder and removed afterwards; every Wine call is bounded.
#
#   cmake -DWINE=<wine> -DWINESERVER=<wineserver> -DPROGRAM=<smoke.exe> -P run_smoke.cmake
#
# Without Wine it prints "SKIPPED: ..." (the test's skip marker) and passes.
cmake_minimum_required(VERSION 3.25)

if(NOT WINE OR NOT EXISTS "${WINE}")
    message("SKIPPED: Wine is not installed; the DLLs were built and checked but not run")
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
    if(WINESERVER)
        execute_process(COMMAND "${WINESERVER}" -k TIMEOUT 30
            OUTPUT_QUIET ERROR_QUIET)
    endif()
    file(REMOVE_RECURSE "${prefix}")
endfunction()

execute_process(COMMAND "${WINE}" wineboot --init
    TIMEOUT 300 RESULT_VARIABLE boot OUTPUT_VARIABLE boot_out ERROR_VARIABLE boot_err)
if(NOT boot EQUAL 0)
    stop_prefix()
    message(FATAL_ERROR "wineboot --init failed (${boot}):\n${boot_out}${boot_err}")
endif()

get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
execute_process(COMMAND "${WINE}" "${PROGRAM}"
    WORKING_DIRECTORY "${program_dir}"
    TIMEOUT 300 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
stop_prefix()
message("${out}")
if(err)
    message("${err}")
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "smoke program under Wine failed (${result})")
endif()
