#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

namespace vexo {

// "Start Cloud Sync?": where the files will go, then "Cancel" and the dark
// "Start Sync". A click outside closes it like "Cancel".
class CloudSyncDialog : public QWidget {
  Q_OBJECT
 public:
  explicit CloudSyncDialog(const QString& destination, QWidget* parent = nullptr);

  // Shows the dialog over the navigator that holds `context`; true when the
  // user chose "Start Sync".
  static QCoro::Task<bool> ask(QWidget* context, QString destination);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void close(bool start);
};

}  // namespace vexo
