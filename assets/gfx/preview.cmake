# Picks frames of the show that show each picture at its place: run by the gfx_preview target
# (cmake -DCAPTURE=flameshow-capture -DDATA=data-folder -DOUT=folder -P preview.cmake).
# The capture clock shows one frame per tick from FrameTime -20 on, so the frame of FrameTime
# T is frame_<T + 20>.png.
foreach(variable CAPTURE DATA OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "preview.cmake needs -D${variable}=...")
  endif()
endforeach()

# FrameTime and what the frame is for.
set(moments
  300  sky-first-pass   # the first flyer over the clouds, two donuts resting
  600  donuts-resting   # all four donuts on their perches
  800  walker-coming    # the walker on the flat, carrying its flame
  930  walker-climbing
  1060 walker-turning   # at the fire, turning towards it
  1150 fire-lit         # holding the flame to the fire
  1300 sky-third-pass   # the walker on its way back, a flyer above
  1500 walker-descending
  1900 crash            # the flyer crashing, the donuts in panic
  2030 burst            # the particle burst, fading to white
  2300 finale)

file(REMOVE_RECURSE ${OUT}/frames)
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CAPTURE} --quiet --data ${DATA} --frames ${OUT}/frames RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "flameshow-capture failed (${result})")
endif()
list(LENGTH moments count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET moments ${i} time)
  list(GET moments ${j} label)
  math(EXPR frame "${time} + 20")
  string(LENGTH "${frame}" digits)
  set(padded "${frame}")
  while(digits LESS 5)
    set(padded "0${padded}")
    math(EXPR digits "${digits} + 1")
  endwhile()
  file(COPY_FILE ${OUT}/frames/frame_${padded}.png ${OUT}/${time}-${label}.png)
endforeach()
file(REMOVE_RECURSE ${OUT}/frames)
message(STATUS "previews in ${OUT}")
