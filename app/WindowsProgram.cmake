# A windowed program (no console), with its icon and version in its resources; the icon file is
# made at build time from the program's SVG at the sizes Windows shows.
set_target_properties(fyllark PROPERTIES WIN32_EXECUTABLE ON)
find_program(FYLLARK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(FYLLARK_ICOTOOL icotool REQUIRED)
set(_svg ${PROJECT_SOURCE_DIR}/src/shell/widgets/icons/fyllark.svg)
set(FYLLARK_ICO ${CMAKE_CURRENT_BINARY_DIR}/fyllark.ico)
set(_render)
set(_sizes)
foreach(_size 16 20 24 32 40 48 64 256)
  set(_png ${CMAKE_CURRENT_BINARY_DIR}/ico/${_size}.png)
  list(APPEND _render COMMAND ${FYLLARK_RSVG_CONVERT} --width=${_size} --height=${_size} --output=${_png} ${_svg})
  list(APPEND _sizes ${_png})
endforeach()
# The largest stays PNG inside the icon file, as Windows reads it; the others are bitmaps.
list(POP_BACK _sizes _largest)
add_custom_command(OUTPUT ${FYLLARK_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/ico
  ${_render}
  COMMAND ${FYLLARK_ICOTOOL} --create --output=${FYLLARK_ICO} ${_sizes} --raw=${_largest}
  DEPENDS ${_svg}
  COMMENT "Making the program's icon file"
  VERBATIM)
configure_file(fyllark.rc.in ${CMAKE_CURRENT_BINARY_DIR}/fyllark.rc @ONLY)
target_sources(fyllark PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/fyllark.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/fyllark.rc PROPERTIES OBJECT_DEPENDS ${FYLLARK_ICO})
# A static Qt links its plugins into the program: the Windows platform and the Windows style.
get_target_property(_qt_type Qt6::Core TYPE)
if(_qt_type STREQUAL "STATIC_LIBRARY")
  set(_plugins Qt6::QWindowsIntegrationPlugin)
  if(TARGET Qt6::QWindowsVistaStylePlugin)
    list(APPEND _plugins Qt6::QWindowsVistaStylePlugin)
  endif()
  qt_import_plugins(fyllark INCLUDE ${_plugins})
endif()
