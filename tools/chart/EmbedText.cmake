# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedText.cmake
# Writes a C++ source defining `const char* const qx::chart::SYMBOL`, the
# bytes of INPUT with a 0 after them, and SYMBOLSize, their count. A line
# that points the browser at a source map is left out: the page fetches
# nothing. Without INPUT, the array is empty.
if(INPUT)
    file(READ "${INPUT}" text)
    string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*" "\n" text "${text}")
    string(REGEX REPLACE "/\\*# sourceMappingURL=[^*]*\\*/" "" text "${text}")
    string(LENGTH "${text}" size)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Lines of 32 bytes, so that compilers and diffs take the file easily.
    string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
else()
    set(size 0)
    set(bytes "")
endif()
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT} by EmbedText.cmake.\n#include <cstddef>\nnamespace qx::chart {\n"
     "extern const char* const ${SYMBOL};\nextern const std::size_t ${SYMBOL}Size;\n"
     "namespace {\nconst unsigned char bytes[] = {\n${bytes}0};\n}\n"
     "const char* const ${SYMBOL} = reinterpret_cast<const char*>(bytes);\n"
     "const std::size_t ${SYMBOL}Size = ${size};\n}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
