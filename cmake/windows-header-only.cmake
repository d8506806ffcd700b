# Debian's header-only libraries (nlohmann-json, CLI11) install into /usr/include,
# beside the Linux C library's headers, which must never reach a Windows build.
# Each library's own folder is copied into the build tree and offered under the
# target name its package config would give.
function(qor_windows_header_only target folder)
    if(TARGET ${target})
        return()
    endif()
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing: scripts/install-packages.sh ci installs it")
    endif()
    set(root ${CMAKE_BINARY_DIR}/header-only)
    file(COPY /usr/include/${folder} DESTINATION ${root})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()

qor_windows_header_only(nlohmann_json::nlohmann_json nlohmann)
qor_windows_header_only(CLI11::CLI11 CLI)
