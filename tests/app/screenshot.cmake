# Starts Talvent on the X display with a throw-away settings and data folder and saves its window as PNG.
if(NOT DEFINED ENV{DISPLAY} OR "$ENV{DISPLAY}" STREQUAL "")
    message("no X display: skipped")
    return()
endif()
set(out "$ENV{TALVENT_ARTIFACTS}")
if(out STREQUAL "")
    set(out "${OUT}")
endif()
file(MAKE_DIRECTORY "${out}")
string(RANDOM LENGTH 8 tag)
set(config "${OUT}/screenshot-config-${tag}")
file(MAKE_DIRECTORY "${config}")
file(REMOVE "${out}/talvent-main-window.png")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=${config} XDG_DATA_HOME=${config}
            ${TALVENT} --screenshot ${out}/talvent-main-window.png
    RESULT_VARIABLE result
    TIMEOUT 50)
file(REMOVE_RECURSE "${config}")
if(NOT result EQUAL 0 OR NOT EXISTS "${out}/talvent-main-window.png")
    message(FATAL_ERROR "Talvent did not save its window: ${result}")
endif()
file(SIZE "${out}/talvent-main-window.png" size)
if(size LESS 10000)
    message(FATAL_ERROR "the screenshot is suspiciously small (${size} bytes)")
endif()
message("saved ${out}/talvent-main-window.png (${size} bytes)")
