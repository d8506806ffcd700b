# Compares the dynamic symbols libwinplat defines with the WINPLAT_API
# declarations of its headers: nothing missing, nothing extra.
string(REPLACE "|" ";" header_list "${HEADERS}")
set(declared "")
foreach(header IN LISTS header_list)
    file(READ "${header}" text)
    # Declarations start a line; the macro's own definition does not.
    string(PREPEND text "\n")
    string(REGEX MATCHALL "\nWINPLAT_API[^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*)[ ]*\\(" matches "${text}")
    foreach(match IN LISTS matches)
        string(REGEX REPLACE ".*[ *]([A-Za-z_][A-Za-z0-9_]*)[ ]*\\($" "\\1" name "${match}")
        list(APPEND declared "${name}")
    endforeach()
endforeach()
list(SORT declared)

execute_process(COMMAND nm -D --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${nm_output}")
set(exported "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] ([^@\n]+).*$" "\\1" name "${line}")
    list(APPEND exported "${name}")
endforeach()
list(SORT exported)

if(NOT declared STREQUAL exported)
    message(FATAL_ERROR "exports differ from the headers\n  declared: ${declared}\n  exported: ${exported}")
endif()
list(LENGTH declared count)
message(STATUS "${count} exports match the headers")
