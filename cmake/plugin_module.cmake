# brisvane_plugin_module(TARGET EXPORTS_MAP OUTPUT_DIR): a plug-in binary
# named brisvane.so in OUTPUT_DIR. It exports only what EXPORTS_MAP names,
# carries its own C++ runtime and refuses to link with an unresolved symbol.
function(brisvane_plugin_module target exports_map output_dir)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME brisvane SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${output_dir}
    LINK_DEPENDS ${exports_map})
  target_link_options(${target} PRIVATE
    -Wl,--no-undefined
    -Wl,--version-script=${exports_map}
    -Wl,--gc-sections -Wl,-O1)
  target_link_libraries(${target} PRIVATE m)
  # A sanitizer build shares the process's C++ runtime: a static copy
  # allocates its exception emergency pool at every load and never frees it,
  # which leak checking would report after dlclose.
  if(NOT BRISVANE_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
