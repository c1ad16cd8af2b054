#pragma once

#include <QWidget>

#include "controls/look/icons.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vexo::settings {

// A card of the settings page (`_Card`): a white, rounded card with a light
// border and a soft shadow; a header row of the sign in a small square
// badge, the title and, at the far right, an optional tag; the content below.
class Card : public QWidget {
  Q_OBJECT
 public:
  Card(Icon icon, const QString& title, QWidget* parent = nullptr);

  // The content goes here, under the header row.
  QVBoxLayout* content() const { return content_; }
  // Puts `tag` at the far right of the header row (replacing none).
  void setTag(QWidget* tag);
  QString titleText() const;

  // The shadow's room around the card's face.
  static constexpr int kShadow = 6;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* header_;
  QLabel* title_;
  QVBoxLayout* content_;
};

}  // namespace vexo::settings
