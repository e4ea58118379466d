# One interface target that carries the warnings and Qt defines every target of ours builds with.
add_library(talvent_options INTERFACE)
target_compile_features(talvent_options INTERFACE cxx_std_20)
target_compile_options(talvent_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wformat=2 -Wimplicit-fallthrough)
if(TALVENT_WERROR)
    target_compile_options(talvent_options INTERFACE -Werror)
endif()
target_compile_definitions(talvent_options INTERFACE
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_NO_KEYWORDS
    QT_STRICT_ITERATORS)

if(TALVENT_SANITIZE)
    target_compile_options(talvent_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(talvent_options INTERFACE -fsanitize=address,undefined)
endif()

# A library of ours for one subsystem folder: sources, its public include dir and its links.
function(talvent_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} PUBLIC talvent_options ${ARG_LINKS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
endfunction()

# A QtTest executable registered with CTest; widget tests run on the offscreen platform.
function(talvent_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINKS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE talvent_options Qt6::Test ${ARG_LINKS})
    # Tests include the forms' generated headers from the libraries that own the forms.
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC OFF AUTORCC ON)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVENT_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;TALVENT_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Fuzzing: every library of ours carries libFuzzer's coverage hooks and ASan+UBSan; the fuzz
# targets link the fuzzer's main.
if(TALVENT_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TALVENT_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    target_compile_options(talvent_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_link_options(talvent_options INTERFACE -fsanitize=address,undefined)
endif()
