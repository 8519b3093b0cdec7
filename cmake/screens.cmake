# embedded_screens(VAR): sets VAR to a generated C++ source holding every screen file of
# driver/screens, written again whenever one of them changes.
function(embedded_screens var)
  set(root ${PROJECT_SOURCE_DIR})
  file(GLOB screen_files CONFIGURE_DEPENDS ${root}/driver/screens/*.scr)
  set(out ${PROJECT_BINARY_DIR}/generated/screens_embedded.cpp)
  string(REPLACE ";" "|" screen_list "${screen_files}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DSCREENS=${screen_list}"
            -P ${root}/cmake/embed_screens.cmake
    DEPENDS ${screen_files} ${root}/cmake/embed_screens.cmake
    COMMENT "Embedding screen files"
    VERBATIM)
  set(${var} ${out} PARENT_SCOPE)
endfunction()
