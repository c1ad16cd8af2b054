#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace vexo {

class KitButton;

// What a list shows when its load failed: the failure's text centred over a
// "Retry" button that runs `onRetry`. The lists name the text and the button
// with their own object names.
class LoadFailureView : public QWidget {
  Q_OBJECT
 public:
  LoadFailureView(std::function<void()> onRetry, QWidget* parent = nullptr);

  void setText(const QString& text);
  QLabel* label() const { return label_; }
  KitButton* retryButton() const { return retry_; }

 private:
  QLabel* label_;
  KitButton* retry_;
};

}  // namespace vexo
