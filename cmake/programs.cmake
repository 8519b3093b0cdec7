# The programs of programs.txt: for each, its library of its own code (FOLDER_core), its
# executable, and the variables its manual page is made from. Sets
#   HANDICAP_PROGRAMS         the names, in the list's order
#   HANDICAP_PROGRAM_FOLDER_<name>, HANDICAP_PROGRAM_<FIELD>_<name>
# and makes handicap_programs, a library holding the list in C++ (all_programs(), for the
# tests, the fuzz targets and the benchmarks).
file(STRINGS ${PROJECT_SOURCE_DIR}/programs.txt program_lines REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/programs.txt)
set(HANDICAP_PROGRAMS)
set(program_includes "")
set(program_entries "")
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
  list(TRANSFORM PROGRAM_SOURCES PREPEND ${folder}/)
  list(TRANSFORM PROGRAM_CARD_SOURCES PREPEND ${folder}/)
  built_for_speed(${PROGRAM_CARD_SOURCES})
  unset(PROGRAM_CARD_SOURCES)
  subsystem(${folder}_core SOURCES ${PROGRAM_SOURCES} DEPS handicap_shell)
  add_executable(${name} ${folder}/main.cpp)
  # Every program's rules are in each, to name a card of another (handicap_programs, below).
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
endforeach()

# The list in C++.
set(PROGRAM_INCLUDES "${program_includes}")
set(PROGRAM_ENTRIES "${program_entries}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/all_programs.cpp.in
               ${PROJECT_BINARY_DIR}/generated/all_programs.cpp @ONLY)
add_library(handicap_programs STATIC ${PROJECT_BINARY_DIR}/generated/all_programs.cpp)
target_include_directories(handicap_programs PUBLIC ${PROJECT_SOURCE_DIR})
foreach(name ${HANDICAP_PROGRAMS})
  target_link_libraries(handicap_programs PUBLIC ${HANDICAP_PROGRAM_FOLDER_${name}}_core)
endforeach()
foreach(name ${HANDICAP_PROGRAMS})
  target_link_libraries(${name} PRIVATE handicap_programs)
endforeach()

# For the tests and benchmarks that run the real binaries: NAME_BIN="path" for each program.
set(HANDICAP_PROGRAM_BINS)
foreach(name ${HANDICAP_PROGRAMS})
  string(TOUPPER ${name} upper)
  list(APPEND HANDICAP_PROGRAM_BINS "${upper}_BIN=\"$<TARGET_FILE:${name}>\"")
endforeach()
