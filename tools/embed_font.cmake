# Turns the 4096-byte font file into a C++ array definition.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" len)
if(NOT len EQUAL 8192)
  message(FATAL_ERROR "font file must be 4096 bytes")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "#include <cstdint>\nextern const std::uint8_t vga_font_rows[4096] = {${bytes}};\n")
