# Shared build helpers.

# moc reads a file's includes to learn their macros and classes. Following Qt's own headers cost it about a second a
# file: the library's automatic moc was one build step of five minutes on two busy cores, before which no source of
# the library compiled, and the tests' moc runs as much again. What it writes for this project's classes is the same
# without them (all but a few `#include` lines of types the precompiled header brings anyway), so moc is shown only
# the project's own folders, the source's and the build's. quenzar_moc_own_headers() gives every target with
# automatic moc this wrapper; the tests' moc runs call it directly.
get_target_property(QUENZAR_QT_MOC Qt6::moc LOCATION)
set(QUENZAR_MOC "${CMAKE_BINARY_DIR}/moc-own-headers")
file(CONFIGURE OUTPUT "${QUENZAR_MOC}" @ONLY CONTENT [[#!/bin/sh
# Made by CMake (cmake/QuenzarHelpers.cmake): moc with the include folders outside the project left out.
for arg do
    shift
    case "$arg" in
        -I"@PROJECT_SOURCE_DIR@" | -I"@PROJECT_SOURCE_DIR@"/* | -I"@PROJECT_BINARY_DIR@" | -I"@PROJECT_BINARY_DIR@"/*)
            set -- "$@" "$arg" ;;
        -I*) ;;
        *) set -- "$@" "$arg" ;;
    esac
done
exec "@QUENZAR_QT_MOC@" "$@"
]])
file(CHMOD "${QUENZAR_MOC}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                        WORLD_EXECUTE)

# Every target of DIR and the folders below it that runs automatic moc gets the wrapper above.
function(quenzar_moc_own_headers dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${QUENZAR_MOC}")
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        quenzar_moc_own_headers("${subdir}")
    endforeach()
endfunction()

# A library compiled in batches of QUENZAR_UNITY_BATCH sources (see QUENZAR_UNITY_BUILD and docs/design.md §8).
function(quenzar_unity_build target)
    if(QUENZAR_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUENZAR_UNITY_BATCH})
    endif()
endfunction()

# The suite's one time scale (docs/design.md §8): QUENZAR_TEST_TIME_SCALE is how many times slower than a busy core
# running a test alone the suite's machine may be (two tests per core beside other work, scripts/test). Every test's
# time limit is its own figure times the scale, and the scale goes into every test's environment, where the test
# support scales every bound it sets by it (tests/support/wait_bounds.h) and the scripts their own waits.
# quenzar_time_limit(TEST SECONDS [ENV…]): TEST's limit, SECONDS alone on a busy core, and the scale in its environment.
function(quenzar_time_limit test seconds)
    math(EXPR limit "${seconds} * ${QUENZAR_TEST_TIME_SCALE}")
    set(env "QUENZAR_TEST_TIME_SCALE=${QUENZAR_TEST_TIME_SCALE}" "QUENZAR_TEST_TIMEOUT=${limit}" ${ARGN})
    set_tests_properties(${test} PROPERTIES TIMEOUT ${limit} ENVIRONMENT "${env}")
endfunction()

# Every test binary: QtTest + the library + the test support library, run offscreen with its own
# preferences folder so that tests never see each other's state and `ctest -j` stays safe.
# A test source that contains the line `// quenzar-test: backend` needs the local backend fixture;
# `// quenzar-test: timeout N` sets its time limit (default 300 s), as a test needs it run alone on a busy core,
# and the limit set is that on the suite's time scale (above). A limit only stops a test that hangs: a little before
# it the test's watchdog names the running function and row (tests/support/crash_report.h).
# `// quenzar-test: parts A B …` runs the program as one test per part (below).
# The precompiled header is the test support's, or with PCH_OF <target> that of another test of the same folder
# (Qt Test defines a folder's paths into the header), built by <target> itself.
function(quenzar_add_test source)
    cmake_parse_arguments(arg "" "PCH_OF" "" ${ARGN})
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE quenzar quenzar_test_support Qt6::Test)
    if(NOT arg_PCH_OF)
        target_precompile_headers(${name} REUSE_FROM quenzar_test_support)
    elseif(arg_PCH_OF STREQUAL name)
        target_precompile_headers(${name} PRIVATE ${QUENZAR_TEST_PCH})
    else()
        target_precompile_headers(${name} REUSE_FROM ${arg_PCH_OF})
    endif()
    # The test object's meta-object code is the source's own "<name>.moc", run once by moc. Automatic moc would also
    # start a scanner and compile an empty collection file per test (seconds each, with the precompiled header).
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    set(moc_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}_moc")
    add_custom_command(OUTPUT "${moc_dir}/${name}.moc"
        COMMAND "${QUENZAR_MOC}" "-D$<JOIN:$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>>,;-D>"
                "-I$<JOIN:$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>>,;-I>"
                -o "${moc_dir}/${name}.moc" "${source}"
        DEPENDS "${source}" "${QUENZAR_MOC}" COMMENT "Generating ${name}.moc" COMMAND_EXPAND_LISTS VERBATIM)
    target_sources(${name} PRIVATE "${moc_dir}/${name}.moc")
    target_include_directories(${name} PRIVATE "${moc_dir}")
    file(STRINGS "${source}" needs_backend REGEX "^// quenzar-test: backend")
    file(STRINGS "${source}" timeout_line REGEX "^// quenzar-test: timeout [0-9]+")
    set(timeout 300)
    if(timeout_line)
        string(REGEX REPLACE "^// quenzar-test: timeout ([0-9]+).*" "\\1" timeout "${timeout_line}")
    endif()
    math(EXPR timeout "${timeout} * ${QUENZAR_TEST_TIME_SCALE}")
    # Qt Test ends a test function after five minutes of its own unless told otherwise, and counts per function: a
    # hang after a long first function ran into CTest's limit first, reported without a name. The test's watchdog
    # counts from the process's start and names the function before CTest's limit; Qt's own never comes first.
    math(EXPR function_timeout_ms "${timeout} * 1000")
    # "// quenzar-test: cost N": about N seconds in the sanitizer build on two cores. CTest starts the costliest
    # first when it has no times of its own (a fresh clone), so no long test starts last and runs alone.
    file(STRINGS "${source}" cost_line REGEX "^// quenzar-test: cost [0-9]+")
    set(cost 0)
    if(cost_line)
        string(REGEX REPLACE "^// quenzar-test: cost ([0-9]+).*" "\\1" cost "${cost_line}")
    endif()

    # A program whose source says "// quenzar-test: parts A B …" runs as one test per part, each given its part's
    # QtTest arguments (a function, or "function:row"), so that CTest runs the parts side by side; the time limit is
    # each part's. Parts may be listed on several such lines.
    file(STRINGS "${source}" parts_lines REGEX "^// quenzar-test: parts ")
    set(parts "")
    foreach(parts_line ${parts_lines})
        string(REGEX REPLACE "^// quenzar-test: parts (.*)$" "\\1" line_parts "${parts_line}")
        string(REGEX REPLACE " +" ";" line_parts "${line_parts}")
        list(APPEND parts ${line_parts})
    endforeach()
    if(NOT parts)
        set(parts "-")
    endif()
    foreach(part ${parts})
        if(part STREQUAL "-")
            set(test_name ${name})
            set(args "")
        else()
            string(REGEX REPLACE "[^A-Za-z0-9_]" "_" part_name "${part}")
            set(test_name ${name}_${part_name})
            set(args "${part}")
        endif()
        add_test(NAME ${test_name} COMMAND ${name} ${args})
        set(home "${CMAKE_BINARY_DIR}/test-home/${test_name}")
        set(env
            "QT_QPA_PLATFORM=offscreen"
            "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-home/runtime"
            "XDG_CONFIG_HOME=${home}/config"
            "XDG_DATA_HOME=${home}/data"
            "XDG_CACHE_HOME=${home}/cache"
            "QUENZAR_TEST_HOME=${home}"
            "QUENZAR_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "QUENZAR_BINARY_DIR=${CMAKE_BINARY_DIR}"
            "QUENZAR_BACKEND_ENV=${CMAKE_BINARY_DIR}/test-backend/env"
            "QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}"
            "QUENZAR_TEST_TIME_SCALE=${QUENZAR_TEST_TIME_SCALE}"
            "QUENZAR_TEST_TIMEOUT=${timeout}"
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
        set_tests_properties(${test_name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}" COST ${cost})
        if(needs_backend)
            set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED backend LABELS backend)
        endif()
    endforeach()
endfunction()
