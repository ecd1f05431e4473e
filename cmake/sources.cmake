# vrv_sources(<out> <folder>...): the C++ sources and headers of the named folders (not their
# sub-folders) into <out>. Folders are relative to the current source folder, or absolute. A
# folder that does not exist or holds no sources stops the configure step, so a misspelt or
# moved folder cannot leave a library silently without its code. Files inside a folder are
# globbed, so a new file needs no edit.
function(vrv_sources out)
  set(found)
  foreach(folder IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE dir)
    if(NOT IS_DIRECTORY ${dir})
      message(FATAL_ERROR "vrv_sources: the folder ${folder} (${dir}) does not exist")
    endif()
    file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    if(NOT files)
      message(FATAL_ERROR "vrv_sources: the folder ${folder} (${dir}) holds no sources")
    endif()
    list(APPEND found ${files})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
