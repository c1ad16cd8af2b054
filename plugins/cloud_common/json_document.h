// A JSON text parsed with FlatBuffers' parser against a schema, into a
// flatbuffer of the schema's table; fields the schema does not declare are
// skipped.
#pragma once

#include <flatbuffers/flatbuffers.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace vexo::cloud {

class JsonDocument {
 public:
  // `schema` is the schema's text, `rootType` the table the JSON object is.
  // None (with the parser's complaint in `error`) when `json` is not one
  // object of that table.
  static std::optional<JsonDocument> parse(const char* schema, const char* rootType,
                                           const QByteArray& json, QString* error = nullptr);

  template <class Table>
  const Table* root() const {
    return flatbuffers::GetRoot<Table>(bytes_.data());
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace vexo::cloud
