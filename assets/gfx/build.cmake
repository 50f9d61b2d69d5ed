# Builds the show's 25 pictures into ${FLAMESHOW_DATA_DIR}/GFX/ from their text sources:
# sprites/*.txt are pixel maps over the shared colour legend colours.txt, scene/scene.txt is
# the drawing script of the background (it stamps the pixel maps beside it).
set(gfx_source_dir ${CMAKE_CURRENT_LIST_DIR})
set(gfx_output_dir ${FLAMESHOW_DATA_DIR}/GFX)
set(gfx_legend ${gfx_source_dir}/colours.txt)

set(gfx_sprites CURRY1 CURRY2 CURRY3 CURRY4 CURRY5 CURRY6 CURRY7 CURRY8
                DONUT1 DONUT2 DONUT3 FALL1 WOLKE1 WOLKE2
                FLUGI1 FLUGI2 FLUGPAP1 FLUGPAP2 FLUGSKY1 FLUGSKY2 FLUBRUC1 FLUBRUC2
                PANIC1 PANIC2)

set(gfx_outputs)
foreach(name ${gfx_sprites})
  string(TOLOWER ${name} source_name)
  set(source ${gfx_source_dir}/sprites/${source_name}.txt)
  set(output ${gfx_output_dir}/${name}.PCX)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gfx_output_dir}
    COMMAND gfxbuild sprite ${gfx_legend} ${source} ${output}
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
  COMMAND gfxbuild scene ${gfx_legend} ${gfx_source_dir}/scene/scene.txt ${gfx_background}
  DEPENDS gfxbuild ${gfx_legend} ${gfx_scene_sources}
  COMMENT "Building GFX/HINTER~2.PCX"
  VERBATIM)
list(APPEND gfx_outputs ${gfx_background})

add_custom_target(gfx ALL DEPENDS ${gfx_outputs})

# Composites of the built pictures at their places in the script, for checking by eye:
# cmake --build <dir> --target gfx_preview, then look at <dir>/gfx-preview/*.png.
add_custom_target(gfx_preview
  COMMAND gfxbuild preview ${gfx_output_dir} ${CMAKE_BINARY_DIR}/gfx-preview
  DEPENDS gfx
  COMMENT "Drawing the picture previews into ${CMAKE_BINARY_DIR}/gfx-preview"
  VERBATIM)
