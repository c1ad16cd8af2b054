#include "cloud_common/json_document.h"

#include <flatbuffers/idl.h>

namespace vexo::cloud {

std::optional<JsonDocument> JsonDocument::parse(const char* schema, const char* rootType,
                                                const QByteArray& json, QString* error) {
  auto fail = [error](const std::string& why) -> std::optional<JsonDocument> {
    if (error) *error = QString::fromStdString(why);
    return std::nullopt;
  };
  flatbuffers::IDLOptions options;
  options.strict_json = true;
  options.skip_unexpected_fields_in_json = true;
  flatbuffers::Parser parser(options);
  if (!parser.Parse(schema) || !parser.SetRootType(rootType)) return fail(parser.error_);
  // ParseJson reads one JSON value and nothing of the schema language, so a
  // reply cannot declare types of its own.
  const std::string text = json.toStdString();
  if (!parser.ParseJson(text.c_str())) return fail(parser.error_);
  JsonDocument doc;
  const uint8_t* data = parser.builder_.GetBufferPointer();
  doc.bytes_.assign(data, data + parser.builder_.GetSize());
  return doc;
}

}  // namespace vexo::cloud
