# The packed data file. A stand-in of the right layout until the pictures land.
add_executable(make_placeholder_packed tools/make_placeholder_packed.cpp)
target_link_libraries(make_placeholder_packed PRIVATE tavren_warnings)
add_custom_command(OUTPUT ${TAVREN_PACKED_FILE}
  COMMAND make_placeholder_packed ${TAVREN_PACKED_FILE}
  DEPENDS make_placeholder_packed
  COMMENT "Writing the packed data file")
