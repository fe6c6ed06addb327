# The six songs. Stand-ins made with the S3M writer until the composed songs land.
add_executable(make_placeholder_songs tools/make_placeholder_songs.cpp)
target_link_libraries(make_placeholder_songs PRIVATE tavren_s3m_writer tavren_warnings)
add_custom_command(OUTPUT ${TAVREN_SONG_FILES}
  COMMAND make_placeholder_songs ${TAVREN_DATA_DIR}
  DEPENDS make_placeholder_songs
  COMMENT "Writing the songs")
