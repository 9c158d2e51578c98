# A Windows executable's icon (the PNGs of data/icons made into one .ico),
# version information and manifest (per-monitor DPI awareness, common
# controls 6, asInvoker), compiled as resources by windres.
#
#   h8_windows_resources(TARGET ICON_NAME DESCRIPTION)
#     ICON_NAME    the icon's name in data/icons (org.h8monitor.H8Monitor)
#     DESCRIPTION  the product's name Explorer shows ("H8 Monitor")
function(h8_windows_resources target icon description)
  if(NOT WIN32)
    return()
  endif()
  enable_language(RC)
  find_program(H8_ICOTOOL icotool REQUIRED)
  set(icons ${PROJECT_SOURCE_DIR}/data/icons)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(H8_RC_ICON ${out}.ico)
  set(pngs)
  foreach(size 16 32 48 64 128)
    list(APPEND pngs ${icons}/${size}x${size}/${icon}.png)
  endforeach()
  add_custom_command(OUTPUT ${H8_RC_ICON}
    COMMAND ${H8_ICOTOOL} -c -o ${H8_RC_ICON} ${pngs} -r ${icons}/256x256/${icon}.png
    DEPENDS ${pngs} ${icons}/256x256/${icon}.png
    VERBATIM)
  string(REPLACE "." "," commas "${PROJECT_VERSION}")
  set(H8_RC_VERSION_COMMAS "${commas},0,0")
  set(H8_RC_VERSION_DOTS "${PROJECT_VERSION}.0.0")
  set(H8_RC_NAME ${target})
  set(H8_RC_DESCRIPTION "${description}")
  set(H8_RC_MANIFEST ${out}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/program.manifest.in ${H8_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/program.rc.in ${out}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}.rc)
  set_source_files_properties(${out}.rc PROPERTIES
    OBJECT_DEPENDS "${H8_RC_ICON};${H8_RC_MANIFEST}")
endfunction()
