#pragma once

#include <QFrame>
#include <QWidget>
#include <optional>

#include "controls/look/icons.h"
#include "view/init_screen/account_form.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace vexo {
namespace account_ui {

// A label, the input box (leading icon, the text, an eye button for
// passwords) and the rule text under it. Object names: <name> (the
// QLineEdit), <name>Toggle (eye), <name>Error (rule text).
class AccountField : public QWidget {
  Q_OBJECT
 public:
  AccountField(const QString& label, const QString& hint, Icon icon, bool password,
               const QString& name, QWidget* parent = nullptr);
  QLineEdit* input() const { return input_; }
  QString text() const;
  void setError(const std::optional<QString>& error);
  std::optional<QString> error() const;
  void setMetrics(const Metrics& metrics);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setTextHidden(bool hidden);
  void restyle();
  QLabel* label_;
  QFrame* box_;
  IconView* icon_;
  QLineEdit* input_;
  QToolButton* eye_ = nullptr;
  QLabel* error_;
  bool hidden_ = false;
  bool focused_ = false;
  bool hasError_ = false;
};

}  // namespace account_ui
}  // namespace vexo
