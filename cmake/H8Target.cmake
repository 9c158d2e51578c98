# Settings every target of the project shares: C++20, strict warnings (errors
# with H8_WARNINGS_AS_ERRORS), no Qt keyword macros, and the optional sanitizers.
# A fuzz build (H8_BUILD_FUZZ, its own build folder) compiles every library
# with the fuzzer's coverage and the sanitizers, so the fuzz targets link the
# libraries themselves.
function(h8_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(H8_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
  if(WIN32)
    target_compile_definitions(${target} PUBLIC UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  endif()
  if(H8_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(H8_BUILD_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${H8_FUZZ_FLAGS})
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# A static library of the project: its defaults, and includes written from
# the project's root ("serial/CommLink.h"), for it and whatever links it.
function(h8_add_library target)
  add_library(${target} STATIC ${ARGN})
  h8_target_defaults(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A GoogleTest executable run with the offscreen platform.
function(h8_add_test target)
  add_executable(${target} ${ARGN})
  h8_target_defaults(${target})
  target_link_libraries(${target} PRIVATE h8_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # Cases are named by their tables' name generators, not by the bytes of
    # their records.
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
