#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "controls/look/palette.h"
#include "controls/text_controller.h"

class QLineEdit;
class QPlainTextEdit;
class QVariantAnimation;

namespace vexo {

// The shared single-box text input of the record forms: a white rounded box
// whose border darkens and thickens while the input has the keyboard focus,
// with the whole box zoomed to 1.02 over 200 ms on focus. No label, validator
// or error text of its own.
class CustomTextfield : public QWidget {
  Q_OBJECT
 public:
  enum class KeyboardType { text, number };
  enum class TextCapitalization { none, words, sentences, characters };

  struct Options {
    QString hint;
    TextController* controller = nullptr;
    std::function<void(const QString&)> onChanged;
    int maxLines = 1;
    KeyboardType keyboardType = KeyboardType::text;
    qreal height = 56;
    bool obscureText = false;
    QColor hintColor = palette::hintGray;
    QColor borderColor = palette::lineGray;
    QWidget* suffix = nullptr;
    TextCapitalization textCapitalization = TextCapitalization::none;
    QColor textColor = palette::gray800;
  };

  explicit CustomTextfield(Options options, QWidget* parent = nullptr);
  ~CustomTextfield() override;

  // The editing widget (a QLineEdit for one line, else a QPlainTextEdit).
  QWidget* editor() const { return editor_; }
  qreal scale() const;
  qreal borderWidth() const { return focused_ ? 2.0 : 1.5; }
  QColor currentBorderColor() const;
  bool isSingleLine() const { return lineEdit_ != nullptr; }

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _onFocusChange(bool focused);
  void placeChildren();
  QRectF boxRect() const;
  void pushText(const QString& text);

  Options options_;
  QPointer<TextController> controller_;
  QLineEdit* lineEdit_ = nullptr;
  QPlainTextEdit* textEdit_ = nullptr;
  QWidget* editor_ = nullptr;
  bool focused_ = false;
  QVariantAnimation* _animationController;
  bool syncing_ = false;
};

}  // namespace vexo
