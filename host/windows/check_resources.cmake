# Compiles the resource script with the MinGW resource compiler, reads the result back
# and checks the identity, the icon group and the manifest that Windows will see.
# Variables: WINDRES, PREPROCESSOR, RC_FILE, WORK_DIR.
if(NOT WINDRES)
  message(FATAL_ERROR "x86_64-w64-mingw32-windres not found (Debian: binutils-mingw-w64-x86-64)")
endif()
get_filename_component(rc_dir ${RC_FILE} DIRECTORY)
file(MAKE_DIRECTORY ${WORK_DIR})
set(res_file ${WORK_DIR}/glimmerleaf.res)

execute_process(
  COMMAND ${WINDRES} --preprocessor=${PREPROCESSOR} -I ${rc_dir} -i ${RC_FILE} -O res -o ${res_file}
  RESULT_VARIABLE compiled ERROR_VARIABLE compile_errors)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "windres could not compile ${RC_FILE}:\n${compile_errors}")
endif()

execute_process(
  COMMAND ${WINDRES} -J res -i ${res_file} -O rc
  RESULT_VARIABLE decompiled OUTPUT_VARIABLE resources ERROR_VARIABLE decompile_errors)
if(NOT decompiled EQUAL 0)
  message(FATAL_ERROR "windres could not read back ${res_file}:\n${decompile_errors}")
endif()

set(failures "")
function(expect pattern what)
  string(REGEX MATCH "${pattern}" found "${resources}")
  if(NOT found)
    set(failures "${failures}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()

expect("FILEVERSION 0, 1, 0, 0" "numeric file version 0.1.0.0")
expect("PRODUCTVERSION 0, 1, 0, 0" "numeric product version 0.1.0.0")
expect("BLOCK \"000004b0\"" "a language-neutral UTF-16 string block")
expect("VALUE \"Translation\", 0x0, 1200" "translation: neutral language, code page 1200")
foreach(entry "CompanyName\", \"glimmerleaf" "FileDescription\", \"Glimmerleaf" "ProductName\", \"Glimmerleaf"
              "FileVersion\", \"0.1.0" "ProductVersion\", \"0.1.0")
  expect("VALUE \"${entry}\"" "string ${entry}\"")
endforeach()
expect("32512 14 /\\* RT_GROUP_ICON \\*/" "icon group 32512")
expect("Has 1 elements" "exactly one icon image")
expect("\"\\\\040\\\\040\\\\000\\\\000\", 1, 32," "a 32 x 32 image at 32 bits per pixel")
expect("1 24 /\\* RT_MANIFEST \\*/" "the process manifest (id 1)")
expect("name=\"\"Microsoft.Windows.Common-Controls\"\" version=\"\"6.0.0.0\"\"" "common controls 6.0.0.0 in the manifest")

string(REGEX MATCHALL "<assemblyIdentity" identities "${resources}")
list(LENGTH identities identity_count)
if(NOT identity_count EQUAL 1)
  set(failures "${failures}\n  the manifest names ${identity_count} assemblies instead of one")
endif()
foreach(unwanted "<trustInfo" "<application" "<compatibility" "<windowsSettings" "<file ")
  string(FIND "${resources}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    set(failures "${failures}\n  the manifest says more than the common controls (${unwanted})")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${RC_FILE} compiled, but its resources lack:${failures}")
endif()
message(STATUS "${RC_FILE}: version, icon group 32512 and manifest as expected")
