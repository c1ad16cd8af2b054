# Writes the text of a FlatBuffers schema into a header as a string constant.
# Usage: cmake -DINPUT=x.fbs -DOUTPUT=x_schema.h -DNAME=x -P embed_schema.cmake
file(READ ${INPUT} text)
string(MAKE_C_IDENTIFIER ${NAME} id)
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${NAME}.fbs; do not edit.\n#pragma once\n\n"
  "namespace vexo::cloud::schema_text {\n"
  "inline constexpr char k_${id}[] = R\"fbs(${text})fbs\";\n}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
