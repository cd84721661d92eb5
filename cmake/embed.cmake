# Writes a C++ source that holds the given files as byte arrays and a
# lookup by file name. Pages (.html) get each part that they name written
# inside them: a script <script src="/PATH.js"></script> as a <script> block, a
# stylesheet <link rel="stylesheet" href="/PATH.css"> as a <style> block,
# PATH being a name of the page's folder or of one folder below it. So every
# page stays one document that loads nothing else; the parts themselves, and
# files below the page's folder, are not served. The page so assembled then
# gets the vendor's site, a build setting, in place of @VENDOR_SITE@. Run as
# a script:
#   cmake -DOUT=file.cpp -DFILES="a;b" -DVENDOR_SITE=https://... -P embed.cmake
cmake_policy(VERSION 3.25)

# Puts in place of each tag `before/PATH.extension after` of the page text in
# `textVar` the file PATH of `folder` (or of a folder one below it), between
# `opening` and `closing`.
function(take_in_parts textVar folder before extension after opening closing)
  set(text "${${textVar}}")
  string(REGEX MATCHALL "${before}/([A-Za-z0-9_-]+/)?[A-Za-z0-9_-]+\\.${extension}${after}" tags "${text}")
  foreach(tag IN LISTS tags)
    string(REGEX REPLACE "^${before}/(.+)${after}$" "\\1" part "${tag}")
    file(READ "${folder}/${part}" body)
    string(REPLACE "${tag}" "${opening}${body}${closing}" text "${text}")
  endforeach()
  set(${textVar} "${text}" PARENT_SCOPE)
endfunction()

set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  get_filename_component(folder "${path}" DIRECTORY)
  if(name MATCHES "\\.(js|css)$")
    continue()
  endif()
  if(name MATCHES "\\.html$")
    file(READ "${path}" text)
    take_in_parts(text "${folder}" "<script src=\"" js "\"></script>" "<script>\n" "</script>")
    take_in_parts(text "${folder}" "<link rel=\"stylesheet\" href=\"" css "\">" "<style>\n" "</style>")
    string(REPLACE "@VENDOR_SITE@" "${VENDOR_SITE}" text "${text}")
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
