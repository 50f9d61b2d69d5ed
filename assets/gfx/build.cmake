# Builds the show's 25 pictures into ${FLAMESHOW_DATA_DIR}/GFX/ from their text sources:
# sprites/*.txt are pixel maps over the shared colour legend colours.txt, scene/scene.txt is
# the drawing script of the background (it stamps the pixel maps beside it).
set(gfx_source_dir ${CMAKE_CURRENT_LIST_DIR})
set(gfx_output_dir ${FLAMESHOW_DATA_DIR}/GFX)
set(gfx_legend ${gfx_source_dir}/colours.txt)

# Every pixel map sprites/<name>.txt becomes GFX/<NAME>.PCX. Which slot shows which file is
# the sprite bank's own list (SpriteFiles in src/image/sprite_bank.cpp); the artwork test
# checks that every file it names is built.
file(GLOB gfx_sprite_sources CONFIGURE_DEPENDS ${gfx_source_dir}/sprites/*.txt)
list(SORT gfx_sprite_sources)
set(gfx_outputs)
foreach(source ${gfx_sprite_sources})
  get_filename_component(source_name ${source} NAME_WE)
  string(TOUPPER ${source_name} name)
  set(output ${gfx_output_dir}/${name}.PCX)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gfx_output_dir}
    COMMAND gfxbuild sprite ${gfx_legend} ${source} ${output} --force
    DEPENDS gfxbuild ${gfx_legend} ${source}
    COMMENT "Building GFX/${name}.PCX"
    VERBATIM)
  list(APPEND gfx_outputs ${output})
endforeach()

file(GLOB gfx_scene_sources CONFIGURE_DEPENDS ${gfx_source_dir}/scene/*.txt)
set(gfx_background ${gfx_output_dir}/HINTER~2.PCX)
add_custom_command(
  OUTPUT ${gfx_background}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${gfx_output_dir}
  COMMAND gfxbuild scene ${gfx_legend} ${gfx_source_dir}/scene/scene.txt ${gfx_background} --force
  DEPENDS gfxbuild ${gfx_legend} ${gfx_scene_sources}
  COMMENT "Building GFX/HINTER~2.PCX"
  VERBATIM)
list(APPEND gfx_outputs ${gfx_background})

add_custom_target(gfx ALL DEPENDS ${gfx_outputs})

# The built pictures at their places in the show, for checking by eye: frames of the show
# itself from the capture clock, and a sheet of every picture enlarged.
# cmake --build <dir> --target gfx_preview, then look at <dir>/gfx-preview/*.png.
set(gfx_preview_dir ${CMAKE_BINARY_DIR}/gfx-preview)
add_custom_target(gfx_preview
  COMMAND ${CMAKE_COMMAND} -DCAPTURE=$<TARGET_FILE:flameshow-capture> -DDATA=${FLAMESHOW_DATA_DIR}
          -DOUT=${gfx_preview_dir} -P ${gfx_source_dir}/preview.cmake
  COMMAND gfxbuild sheet ${gfx_preview_dir}/sprites.png ${gfx_outputs} --force
  DEPENDS gfx song_module flameshow-capture gfxbuild
  COMMENT "Writing the picture previews into ${gfx_preview_dir}"
  VERBATIM)
