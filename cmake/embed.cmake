# Writes a C++ source that holds the given files as byte arrays and a
# lookup by file name. Pages (.html) get each part that they name written
# inside them: a script <script src="/PATH.js"></script> as a <script> block, a
# stylesheet <link rel="stylesheet" href="/PATH.css"> as a <style> block,
# PATH being a name of the page's folder or of one folder below it. So every
# page stays one document that loads nothing else; the parts themselves, and
# files below the page's folder, are not served. The page so assembled then
# gets the vendor's site, a build setting, in place of @VENDOR_SITE@, and
# the SHA-256 of each of its scripts is kept beside it for its content
# security policy, which lets no other script run. Run as a script:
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

# The base64 form of the bytes written as hexadecimal digits in `hex`.
function(hex_to_base64 hex outVar)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(out "")
  set(at 0)
  while(at LESS length)
    # Three bytes at a time become four characters; a short last group is
    # padded with zero bits and its missing characters written as "=".
    math(EXPR left "${length} - ${at}")
    if(left GREATER 6)
      set(left 6)
    endif()
    string(SUBSTRING "${hex}" ${at} ${left} group)
    math(EXPR padding "6 - ${left}")
    math(EXPR missing "${padding} / 2")
    if(padding GREATER 0)
      string(REPEAT "0" ${padding} zeros)
      string(APPEND group "${zeros}")
    endif()
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 char)
      string(APPEND out "${char}")
    endforeach()
    if(missing GREATER 0)
      string(LENGTH "${out}" outLength)
      math(EXPR keep "${outLength} - ${missing}")
      string(SUBSTRING "${out}" 0 ${keep} out)
      string(REPEAT "=" ${missing} equals)
      string(APPEND out "${equals}")
    endif()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${outVar} "${out}" PARENT_SCOPE)
endfunction()

# Sets `outVar` to the content-security-policy sources ('sha256-…', space
# separated) of the inline scripts of the page text in `textVar`. A script
# element of any other form would be refused by the policy, so it stops the
# build.
function(script_hashes textVar pagePath outVar)
  set(rest "${${textVar}}")
  set(sources "")
  while(TRUE)
    string(FIND "${rest}" "<script" open)
    if(open LESS 0)
      break()
    endif()
    string(SUBSTRING "${rest}" ${open} -1 rest)
    string(FIND "${rest}" "<script>" plain)
    if(NOT plain EQUAL 0)
      message(FATAL_ERROR "${pagePath}: only plain <script> elements can be embedded")
    endif()
    string(SUBSTRING "${rest}" 8 -1 rest)
    string(FIND "${rest}" "</script>" close)
    if(close LESS 0)
      message(FATAL_ERROR "${pagePath}: a <script> element is not closed")
    endif()
    string(SUBSTRING "${rest}" 0 ${close} body)
    string(SHA256 digest "${body}")
    hex_to_base64("${digest}" base64)
    string(APPEND sources " 'sha256-${base64}'")
    string(SUBSTRING "${rest}" ${close} -1 rest)
  endwhile()
  string(STRIP "${sources}" sources)
  set(${outVar} "${sources}" PARENT_SCOPE)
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
    script_hashes(text "${path}" hashes)
    file(WRITE "${OUT}.page" "${text}")
    file(READ "${OUT}.page" hex HEX)
    file(REMOVE "${OUT}.page")
  else()
    file(READ "${path}" hex HEX)
    set(hashes "")
  endif()
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char file${index}[] = {\n${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", {reinterpret_cast<const char*>(file${index}), ${size}}, \"${hashes}\"},\n")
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
