# HANDICAP_FUZZ: the same subsystem libraries, built with clang's coverage for libFuzzer and
# the address and undefined-behaviour sanitisers. scripts/fuzz configures build-fuzz/ so.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "HANDICAP_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
set(HANDICAP_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(-fno-omit-frame-pointer -fsanitize=fuzzer-no-link
                    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/coverage_ignore.txt
                    ${HANDICAP_SANITIZERS})
# Out-of-range indexing of a std::string stops the run even inside its capacity.
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(${HANDICAP_SANITIZERS})
