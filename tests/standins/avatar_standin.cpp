/*
 * Serves one route, GET "/api/", through an HttpStandIn. A blank or whitespace-only name gets a
 * 400 JSON error, and any other name gets the PNG that pictureFor draws. pictureFor is static, so
 * tests can compute the expected bytes themselves. names() reads the same recorded requests that
 * requestCount counts, keeping only those for "/api/".
 */
#include "standins/avatar_standin.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <mutex>

namespace vexo::test {
namespace {

// Splits on runs of whitespace and keeps the first letter of the first and last words. For
// example, "ada king lovelace" gives "AL", a single word "ada" gives "A", and a blank name gives
// "?".
QString initialsOf(const QString& name) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
  if (words.isEmpty()) return QStringLiteral("?");
  if (words.size() == 1) return words.first().left(1).toUpper();
  return (words.first().left(1) + words.last().left(1)).toUpper();
}

}  // namespace

AvatarStandIn::AvatarStandIn(int port) : http_(HttpStandIn::Options{nullptr, port, false}) {
  http_.route(QStringLiteral("GET"), QStringLiteral("/api/"), [](const RecordedRequest& request) {
    const QString name = request.queryValue(QStringLiteral("name"));
    if (name.trimmed().isEmpty())
      return ScriptedReply::json(R"({"error": "name is required"})", 400);
    ScriptedReply reply;
    reply.body = pictureFor(name);
    reply.contentType = "image/png";
    return reply;
  });
}

AvatarStandIn::~AvatarStandIn() = default;

QStringList AvatarStandIn::names() const {
  QStringList out;
  for (const RecordedRequest& request : http_.requests())
    if (request.path == QLatin1String("/api/")) out << request.queryValue(QStringLiteral("name"));
  return out;
}

// The hash makes the colour depend only on the name, so the same name always yields the same PNG
// bytes.
QByteArray AvatarStandIn::pictureFor(const QString& name) {
  // Requests are served on the server's threads: one picture at a time.
  static std::mutex drawing;
  std::lock_guard lock(drawing);
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
  QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  // quint8 keeps the first hash byte in the range 0..255 even where char is signed, and scaling
  // maps that onto hues 0..359. For example, byte 128 gives 128 * 359 / 255 = 180.
  image.fill(QColor::fromHsv(quint8(hash[0]) * 359 / 255, 140, 200));
  // Text needs the GUI application's fonts; without one the colour alone shows.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setPixelSize(kSide * 2 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, initialsOf(name));
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace vexo::test
