# zqreader_public_names(<header folder> <classes var> <functions var>): the classes and the free
# functions that the public headers mark ZQREADER_API. Both the linker's export list and the check
# of the library's dynamic symbols start from them, so a header's mark is the one place that
# makes a name public.
function(zqreader_public_names dir classes_var functions_var)
  file(GLOB headers ${dir}/*.h)
  set(classes)
  set(functions)
  foreach(header ${headers})
    file(STRINGS ${header} lines REGEX "ZQREADER_API")
    foreach(line ${lines})
      if(line MATCHES "#")
        continue()
      elseif(line MATCHES "(class|struct) ZQREADER_API ([A-Za-z_0-9]+)")
        list(APPEND classes ${CMAKE_MATCH_2})
      elseif(line MATCHES "ZQREADER_API [^(]*[ *&]([A-Za-z_0-9]+)\\(")
        list(APPEND functions ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES classes)
  list(REMOVE_DUPLICATES functions)
  set(${classes_var} ${classes} PARENT_SCOPE)
  set(${functions_var} ${functions} PARENT_SCOPE)
endfunction()

# zqreader_write_version_script(<header folder> <file>): the linker's list of dynamic symbols:
# the public names alone. Names that other headers make default-visible (standard-library
# instantiations, the exception types of header-only libraries) stay local.
function(zqreader_write_version_script dir file)
  zqreader_public_names(${dir} classes functions)
  set(cxx)
  foreach(c ${classes})
    # Quoted names match exactly, unquoted ones are patterns.
    string(APPEND cxx "      ${c}::*;\n      \"typeinfo for ${c}\";\n"
      "      \"typeinfo name for ${c}\";\n      \"vtable for ${c}\";\n")
  endforeach()
  set(plain)
  foreach(f ${functions})
    string(APPEND cxx "      \"${f}()\";\n")
    string(APPEND plain "    ${f};\n")
  endforeach()
  file(WRITE ${file}.tmp "{\n  global:\n    extern \"C++\" {\n${cxx}    };\n${plain}  local:\n    *;\n};\n")
  file(COPY_FILE ${file}.tmp ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.tmp)
endfunction()
