# Shared build helpers.

# A library compiled in batches of QUENZAR_UNITY_BATCH sources (see QUENZAR_UNITY_BUILD and docs/design.md §8).
function(quenzar_unity_build target)
    if(QUENZAR_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUENZAR_UNITY_BATCH})
    endif()
endfunction()

# Every test binary: QtTest + the library + the test support library, run offscreen with its own
# preferences folder so that tests never see each other's state and `ctest -j` stays safe.
# A test source that contains the line `// quenzar-test: backend` needs the local backend fixture;
# `// quenzar-test: timeout N` sets its time limit (default 300 s). A limit only stops a test that hangs: it is
# several times what the test takes alone, since the whole suite runs at once on a machine that may be busy.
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
    qt_generate_moc("${source}" "${moc_dir}/${name}.moc" TARGET ${name})
    target_sources(${name} PRIVATE "${moc_dir}/${name}.moc")
    target_include_directories(${name} PRIVATE "${moc_dir}")
    add_test(NAME ${name} COMMAND ${name})

    file(STRINGS "${source}" needs_backend REGEX "^// quenzar-test: backend")
    file(STRINGS "${source}" timeout_line REGEX "^// quenzar-test: timeout [0-9]+")
    set(timeout 300)
    if(timeout_line)
        string(REGEX REPLACE "^// quenzar-test: timeout ([0-9]+).*" "\\1" timeout "${timeout_line}")
    endif()

    set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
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
        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}")
    if(needs_backend)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED backend LABELS backend)
    endif()
endfunction()
