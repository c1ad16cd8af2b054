#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

namespace vexo {

// The fields of a TextMontserrat besides its text. Every one may be left out
// and then follows the surrounding text style.
struct TextMontserratStyle {
  std::optional<qreal> fontSize;
  std::optional<QColor> color;
  std::optional<int> fontWeight;  // 100 to 900
  Qt::TextElideMode overflow = Qt::ElideNone;
  std::optional<int> maxLines;
  std::optional<Qt::Alignment> textAlign;
  std::optional<qreal> height;  // line height, a multiple of the font size
};

// One text in Montserrat.
class TextMontserrat : public QLabel {
  Q_OBJECT
 public:
  using Style = TextMontserratStyle;

  explicit TextMontserrat(const QString& text, const Style& style = Style(),
                          QWidget* parent = nullptr);
  void setStyle(const Style& style);
  const QString& fullText() const { return text_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  QString text_;
  Style style_;
};

}  // namespace vexo
