# vk_units(<out> <name> <size> <sources>...): writes units that #include the given sources, up to <size> of one
# folder to a unit, and sets <out> to their paths. Files that share most of their headers (and the templates
# those instantiate) are then parsed and compiled once per unit instead of once per file. Names at file scope
# must therefore differ between the files of a folder, anonymous namespaces and using-declarations included.
# A unit keeps its files' order, which is the order their statics are made and destroyed in.
function(vk_units out name size)
  set(folders "")
  foreach(source IN LISTS ARGN)
    get_filename_component(folder ${source} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(units "")
  set(n 0)
  foreach(folder IN LISTS folders)
    set(files "")
    foreach(source IN LISTS ARGN)
      get_filename_component(dir ${source} DIRECTORY)
      if(dir STREQUAL folder)
        list(APPEND files ${source})
      endif()
    endforeach()
    list(LENGTH files total)
    set(first 0)
    while(first LESS total)
      list(SUBLIST files ${first} ${size} batch)
      # Each file by its path from the unit, so that a unit's text does not depend on where the tree lies and the
      # compiler cache serves other clones and worktrees of it.
      set(unit_dir ${CMAKE_CURRENT_BINARY_DIR}/units)
      set(text "")
      foreach(source IN LISTS batch)
        file(RELATIVE_PATH relative ${unit_dir} ${source})
        string(APPEND text "#include \"${relative}\"\n")
      endforeach()
      set(unit ${unit_dir}/${name}_${n}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)  # rewritten only when it changes
      list(APPEND units ${unit})
      math(EXPR n "${n} + 1")
      math(EXPR first "${first} + ${size}")
    endwhile()
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()
