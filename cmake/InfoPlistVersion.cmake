# Writes the application's information dictionary with its version:
#   cmake -DSOURCE=Info.plist -DOUTPUT=... -DVERSION=0.1.0 -DBUILD=1 -P InfoPlistVersion.cmake
# The source dictionary carries everything else; the version and the build
# number are the project's, so they are added here, at build time, and a
# changed value reaches the next build without an edit of the source.
foreach(variable SOURCE OUTPUT VERSION BUILD)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "InfoPlistVersion.cmake needs -D${variable}=...")
  endif()
endforeach()
file(READ "${SOURCE}" plist)
foreach(key CFBundleShortVersionString CFBundleVersion)
  if(plist MATCHES "<key>${key}</key>")
    message(FATAL_ERROR "${SOURCE} already holds ${key}; the build sets it")
  endif()
endforeach()
string(FIND "${plist}" "</dict>" end REVERSE)
if(end EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds no dictionary")
endif()
# Texts of a property list are XML: the values go in escaped.
foreach(variable VERSION BUILD)
  string(REPLACE "&" "&amp;" ${variable} "${${variable}}")
  string(REPLACE "<" "&lt;" ${variable} "${${variable}}")
endforeach()
string(SUBSTRING "${plist}" 0 ${end} head)
string(SUBSTRING "${plist}" ${end} -1 tail)
set(entries "\t<key>CFBundleShortVersionString</key>\n\t<string>${VERSION}</string>\n")
string(APPEND entries "\t<key>CFBundleVersion</key>\n\t<string>${BUILD}</string>\n")
file(WRITE "${OUTPUT}.tmp" "${head}${entries}${tail}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
