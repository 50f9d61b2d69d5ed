# The show's song: amdtool packs the song text into KLUVENOR.AMD in the data folder.
if(TARGET amdtool)
  set(song_source ${CMAKE_CURRENT_LIST_DIR}/kluvenor.song)
  set(song_module ${FLAMESHOW_DATA_DIR}/KLUVENOR.AMD)
  add_custom_command(
    OUTPUT ${song_module}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FLAMESHOW_DATA_DIR}
    COMMAND amdtool build ${song_source} -o ${song_module} --force
    DEPENDS ${song_source} amdtool
    COMMENT "Packing the song into KLUVENOR.AMD"
    VERBATIM)
  add_custom_target(song_module ALL DEPENDS ${song_module})
endif()
