# Writes a C++ source that holds the given files as byte arrays and a
# lookup by file name. Pages (.html) get the vendor's site, a build setting,
# in place of @VENDOR_SITE@, and each script of the folder that they name in
# <script src="/NAME.js"></script> written inside them, so that every page
# stays one document that loads nothing else; the scripts themselves are not
# served. Run as a script:
#   cmake -DOUT=file.cpp -DFILES="a;b" -DVENDOR_SITE=https://... -P embed.cmake
cmake_policy(VERSION 3.25)
set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  get_filename_component(folder "${path}" DIRECTORY)
  if(name MATCHES "\\.js$")
    continue()
  endif()
  if(name MATCHES "\\.html$")
    file(READ "${path}" text)
    string(REPLACE "@VENDOR_SITE@" "${VENDOR_SITE}" text "${text}")
    string(REGEX MATCHALL "<script src=\"/[A-Za-z0-9_-]+\\.js\"></script>" tags "${text}")
    foreach(tag IN LISTS tags)
      string(REGEX REPLACE "^<script src=\"/([^\"]+)\"></script>$" "\\1" script "${tag}")
      file(READ "${folder}/${script}" code)
      string(REPLACE "${tag}" "<script>\n${code}</script>" text "${text}")
    endforeach()
    file(WRITE "${OUT}.page" "${text}")
    file(READ "${OUT}.page" hex HEX)
    file(REMOVE "${OUT}.page")
  else()
    file(READ "${path}" hex HEX)
  endif()
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char file${index}[] = {\n${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", {reinterpret_cast<const char*>(file${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from the ui/ folder at build time.
#include \"core/embedded.h\"

namespace {
${arrays}
const EmbeddedFile files[] = {
${entries}};
}  // namespace

const EmbeddedFile* findEmbedded(std::string_view name) {
  for (const EmbeddedFile& f : files)
    if (f.name == name) return &f;
  return nullptr;
}
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
