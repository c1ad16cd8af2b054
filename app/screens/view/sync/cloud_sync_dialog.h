#pragma once

#include <QWidget>
#include <functional>

namespace vexo {

// "Start Cloud Sync?": where the files will go, then "Cancel" and the dark
// "Start Sync". A click outside closes it like "Cancel".
class CloudSyncDialog : public QWidget {
  Q_OBJECT
 public:
  explicit CloudSyncDialog(const QString& destination, QWidget* parent = nullptr);

  // Shows the dialog over the navigator that holds `context`; once it closes,
  // calls `done` with true when the user chose "Start Sync" (never when
  // `context` has gone meanwhile).
  static void ask(QWidget* context, const QString& destination, std::function<void(bool)> done);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void close(bool start);
};

}  // namespace vexo
