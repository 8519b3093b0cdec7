# The programs of programs.txt: for each, its library of its own code and screen files
# (FOLDER_core), its executable, and the variables its manual page is made from. A program's
# folder holds all that is its own: its code and program.cmake, screens/, man/ (the parts of
# its manual page), samples/ (its sample cards, NAME-*.csv) and fuzz/ (the seeds of its fuzz
# targets: keys/ and card/). Sets
#   HANDICAP_PROGRAMS         the names, in the list's order
#   HANDICAP_PROGRAM_FOLDER_<name>, HANDICAP_PROGRAM_<FIELD>_<name>
# and makes handicap_programs, a library holding the list in C++ (all_programs(), for the
# tests, the fuzz targets and the benchmarks), and handicap_program_rules, their card rules
# alone (all_card_rules(), which each program links).
file(STRINGS ${PROJECT_SOURCE_DIR}/programs.txt program_lines REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/programs.txt)
set(HANDICAP_PROGRAMS)
set(HANDICAP_TEST_KIT_SOURCES)
set(program_includes "")
set(program_entries "")
set(rules_includes "")
set(rules_entries "")
set(kit_declarations "")
set(kit_entries "")
foreach(line ${program_lines})
  string(REGEX MATCH "^([a-z0-9_-]+)[ \t]+([a-z0-9_]+)[ \t]*$" matched "${line}")
  if(NOT matched)
    message(FATAL_ERROR "programs.txt: a line must be NAME FOLDER, not '${line}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(folder ${CMAKE_MATCH_2})
  unset(PROGRAM_SOURCES)
  include(${PROJECT_SOURCE_DIR}/${folder}/program.cmake)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/${folder}/program.cmake)
  list(LENGTH PROGRAM_CARD_RULES rules_fields)
  if(NOT rules_fields EQUAL 2)
    message(FATAL_ERROR "${folder}/program.cmake: PROGRAM_CARD_RULES is the rules' function, then its header")
  endif()
  list(GET PROGRAM_CARD_RULES 0 rules_function)
  list(GET PROGRAM_CARD_RULES 1 rules_header)
  string(APPEND rules_includes "#include \"${rules_header}\"\n")
  string(APPEND rules_entries "        &${rules_function}(),\n")
  unset(PROGRAM_CARD_RULES)
  list(TRANSFORM PROGRAM_SOURCES PREPEND ${folder}/)
  list(TRANSFORM PROGRAM_CARD_SOURCES PREPEND ${folder}/)
  built_for_speed(${PROGRAM_CARD_SOURCES})
  unset(PROGRAM_CARD_SOURCES)
  subsystem(${folder}_core SOURCES ${PROGRAM_SOURCES} DEPS handicap_shell)
  embedded_screens(${folder}_core ${folder} ${folder})
  # main() is the same for every program but for whose deliverable it runs.
  set(FOLDER ${folder})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program_main.cpp.in
                 ${PROJECT_BINARY_DIR}/generated/${folder}/main.cpp @ONLY)
  add_executable(${name} ${PROJECT_BINARY_DIR}/generated/${folder}/main.cpp)
  if(WIN32)
    windows_resources(${name} ${folder} "${PROGRAM_SUMMARY}")
  endif()
  # Every program's card rules are in each, to name a card of another (handicap_program_rules,
  # below): the rules alone, not the rest of the other program.
  target_link_libraries(${name} PRIVATE ${folder}_core handicap_launcher)
  if(HANDICAP_STATIC_RUNTIME)
    target_link_options(${name} PRIVATE ${HANDICAP_STATIC_RUNTIME_FLAGS})
  endif()
  list(APPEND HANDICAP_PROGRAMS ${name})
  set(HANDICAP_PROGRAM_FOLDER_${name} ${folder})
  foreach(field SUMMARY ANIMAL A_ANIMAL ANIMALS)
    if(NOT DEFINED PROGRAM_${field})
      message(FATAL_ERROR "${folder}/program.cmake does not set PROGRAM_${field}")
    endif()
    set(HANDICAP_PROGRAM_${field}_${name} "${PROGRAM_${field}}")
    unset(PROGRAM_${field})
  endforeach()
  string(APPEND program_includes "#include \"${folder}/deliverable.h\"\n")
  string(APPEND program_entries "        &${folder}::deliverable(),\n")
  # What the tests and benchmarks know of it: its kit, in its testing/.
  file(GLOB kit_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/testing/*.cpp)
  if(NOT kit_sources)
    message(FATAL_ERROR "${folder}/testing/ holds no kit for the tests of ${name}")
  endif()
  list(APPEND HANDICAP_TEST_KIT_SOURCES ${kit_sources})
  string(APPEND kit_declarations
         "namespace ${folder} {\nconst testing_support::ProgramKit& test_kit();\n}\n")
  string(APPEND kit_entries "        &${folder}::test_kit(),\n")
endforeach()

# The list in C++.
set(PROGRAM_INCLUDES "${program_includes}")
set(PROGRAM_ENTRIES "${program_entries}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/all_programs.cpp.in
               ${PROJECT_BINARY_DIR}/generated/all_programs.cpp @ONLY)
add_library(handicap_programs STATIC ${PROJECT_BINARY_DIR}/generated/all_programs.cpp)
target_include_directories(handicap_programs PUBLIC ${PROJECT_SOURCE_DIR})
set(RULES_INCLUDES "${rules_includes}")
set(RULES_ENTRIES "${rules_entries}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/all_card_rules.cpp.in
               ${PROJECT_BINARY_DIR}/generated/all_card_rules.cpp @ONLY)
add_library(handicap_program_rules STATIC ${PROJECT_BINARY_DIR}/generated/all_card_rules.cpp)
target_include_directories(handicap_program_rules PUBLIC ${PROJECT_SOURCE_DIR})
foreach(name ${HANDICAP_PROGRAMS})
  target_link_libraries(handicap_program_rules PUBLIC ${HANDICAP_PROGRAM_FOLDER_${name}}_core)
endforeach()
# Through the rules, every program's core.
target_link_libraries(handicap_programs PUBLIC handicap_program_rules)
foreach(name ${HANDICAP_PROGRAMS})
  target_link_libraries(${name} PRIVATE handicap_program_rules)
endforeach()

# For the tests and benchmarks that run the real binaries: NAME_BIN="path" for each program.
set(HANDICAP_PROGRAM_BINS)
foreach(name ${HANDICAP_PROGRAMS})
  string(TOUPPER ${name} upper)
  list(APPEND HANDICAP_PROGRAM_BINS "${upper}_BIN=\"$<TARGET_FILE:${name}>\"")
endforeach()

# For the tests and benchmarks that go through every program: where each one's own files are
# in the source tree and its binary in the build, as a table in C++ (programs_in_tree.h, through
# the library handicap_program_files).
set(program_rows "")
foreach(name ${HANDICAP_PROGRAMS})
  string(APPEND program_rows "    {\"${name}\", \"${PROJECT_SOURCE_DIR}/${HANDICAP_PROGRAM_FOLDER_${name}}\", "
         "\"$<TARGET_FILE:${name}>\"},\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/generated/programs_in_tree.h CONTENT
"#pragma once
// Made by cmake/programs.cmake from programs.txt: each program's folder in the source tree
// (its screens/, man/, samples/ and fuzz/) and its binary in the build.
#include <string_view>

namespace testing_support {

struct ProgramFiles {
    std::string_view name;    // harncap
    std::string_view folder;  // the source tree's harness/, as a whole path
    std::string_view binary;  // the build's harncap
};

inline constexpr ProgramFiles kProgramFiles[] = {
${program_rows}};

}  // namespace testing_support
")
add_library(handicap_program_files INTERFACE)
target_include_directories(handicap_program_files INTERFACE ${PROJECT_BINARY_DIR}/generated)

# Every program's kit for the tests and benchmarks (tests/support/program_kit.h), built only
# for what links it.
set(KIT_DECLARATIONS "${kit_declarations}")
set(KIT_ENTRIES "${kit_entries}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/all_kits.cpp.in ${PROJECT_BINARY_DIR}/generated/all_kits.cpp
               @ONLY)
add_library(handicap_test_kits STATIC EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/generated/all_kits.cpp
            ${HANDICAP_TEST_KIT_SOURCES})
target_include_directories(handicap_test_kits PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(handicap_test_kits PUBLIC handicap_program_files)
