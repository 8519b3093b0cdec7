# embedded_screens(TARGET FOLDER NAMESPACE): compiles the screen files of FOLDER/screens into
# TARGET as its own table, `driver::ScreenTable NAMESPACE::screen_files()`, written again
# whenever one of them changes. Each folder that shows screens keeps its files beside its code.
function(embedded_screens target folder namespace)
  set(root ${PROJECT_SOURCE_DIR})
  file(GLOB screen_files CONFIGURE_DEPENDS ${root}/${folder}/screens/*.scr)
  set(out ${PROJECT_BINARY_DIR}/generated/${folder}/screen_files.cpp)
  string(REPLACE ";" "|" screen_list "${screen_files}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DSCREENS=${screen_list}" -DNAMESPACE=${namespace}
            -P ${root}/cmake/embed_screens.cmake
    DEPENDS ${screen_files} ${root}/cmake/embed_screens.cmake
    COMMENT "Embedding the screen files of ${folder}/"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
