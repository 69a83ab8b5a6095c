# Adds every direct sub-folder of <dir> that has a CMakeLists.txt.
function(arbenix_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# arbenix_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>]
#                  [TIMEOUT <s>] [RUN_SERIAL] [GUI] [NETNS])
# NETNS runs the test in a private network namespace (root only; skipped otherwise).
# Builds a QtTest executable and registers it with CTest. Every test runs with
# its own HOME and XDG folders under the build tree, so the real user's
# settings and caches are never touched. GUI tests run offscreen.
function(arbenix_add_test)
  cmake_parse_arguments(T "RUN_SERIAL;GUI;NETNS" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
  if(T_NETNS)
    # Own network namespace: fixed ports on 127.0.0.0/8 without clashing with
    # other tests running in parallel, and no traffic beyond the namespace.
    add_test(NAME ${T_NAME} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/netns-run.sh $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set(home ${CMAKE_BINARY_DIR}/test-home/${T_NAME})
  set(env
    "HOME=${home}"
    "XDG_CONFIG_HOME=${home}/.config"
    "XDG_DATA_HOME=${home}/.local/share"
    "XDG_CACHE_HOME=${home}/.cache"
    "XDG_RUNTIME_DIR=${home}/run"
    "ARBENIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "ARBENIX_BINARY_DIR=${CMAKE_BINARY_DIR}"
    "QT_QPA_PLATFORM=offscreen")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# arbenix_add_fuzzer(NAME <name> SOURCES <files...> [LIBS <libs...>] [CORPUS <dir>])
# A libFuzzer target (ARBENIX_FUZZ builds, clang only) and its smoke run in
# CTest: a fixed time budget (ARBENIX_FUZZ_SECONDS) from the seed corpus in
# the repository; new inputs it finds go to a corpus folder in the build tree.
# A longer run: scripts/fuzz.sh.
function(arbenix_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(found ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
  file(MAKE_DIRECTORY ${found})
  set(seeds)
  if(F_CORPUS)
    set(seeds ${F_CORPUS})
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-artifacts)
  add_test(NAME smoke_${F_NAME}
    COMMAND ${F_NAME} -max_total_time=${ARBENIX_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${F_NAME}-
            ${found} ${seeds})
  set_tests_properties(smoke_${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${CMAKE_BINARY_DIR}/test-home/${F_NAME}")
endfunction()
