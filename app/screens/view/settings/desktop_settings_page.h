#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QScrollArea;

namespace vexo {

class AppConfirmDialog;
class ElidedLabel;

class DriveProvider;
class Spinner;

namespace settings {
class Card;
class Field;
class Pill;
class QuickLink;
class SmallButton;
class StorageMeter;
}  // namespace settings

// Page 6, the settings: the signed-in account, the storage figures with the
// backend in use and the desktop sync folder (which the doctor may change),
// quick links to other pages, the logout and the deletion of the account.
// Everything but the sync folder is read afresh whenever the drive
// notifies; the sync folder is read from the preferences when the page opens.
class DesktopSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopSettingsPage(QWidget* parent = nullptr);
  ~DesktopSettingsPage() override;

  // The storage figures as the page shows them: the drive's texts read as
  // decimal numbers in the C locale (0 when a text is no finite number).
  struct StorageFigures {
    double used = 0;
    double total = 0;
    double share = 0;  // used / total held within 0 and 1; 0 when total is not above 0
    bool nearlyFull() const { return share > 0.9; }
  };
  static StorageFigures storageFigures(const QString& usedText, const QString& totalText);
  // The page's two cards stand side by side from this width on.
  static constexpr int kSideBySideWidth = 720;
  static constexpr int kMaxColumnWidth = 1080;

  // "Change Folder": the folder chooser, then the preference, the drive's
  // sync root and the message. A cancelled chooser does nothing.
  QCoro::Task<void> changeFolder();
  // The confirmations (shown over the page's navigator).
  AppConfirmDialog* showLogoutDialog();
  AppConfirmDialog* showDeleteAccountDialog();
  // The logout: ends the session (every step runs, failures are logged) and
  // the root shows the splash screen.
  static QCoro::Task<void> logout();
  // Deletes the account through the session, which signs out once it is
  // deleted; the page tells the outcome. Nothing while a deletion runs.
  QCoro::Task<void> deleteAccount();

  // ---- State (tests and screenshots) ---------------------------------------
  QString emailText() const;
  QString doctorIdText() const;
  QString platformText() const;
  QString backendLabel() const;
  QColor backendTagColor() const;
  QString usedText() const;
  QString totalText() const;
  settings::StorageMeter* storageBar() const { return meter_; }
  QString folderText() const;
  ElidedLabel* folderLabel() const { return folder_; }
  const QString& syncFolder() const { return syncFolder_; }
  bool isSideBySide() const { return sideBySide_; }
  // While the session deletes the account.
  bool isDeleting() const;
  settings::Card* accountCard() const { return account_; }
  settings::Card* storageCard() const { return storage_; }
  QWidget* column() const { return column_; }
  QAbstractButton* logoutButton() const { return logout_; }
  QAbstractButton* changeFolderButton() const;
  QAbstractButton* cloudSyncButton() const;
  QList<settings::QuickLink*> quickLinks() const { return links_; }
  QAbstractButton* deleteAccountButton() const { return delete_; }
  Spinner* deleteSpinner() const { return deleteSpinner_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _buildHeader();
  settings::Card* _buildAccountCard();
  settings::Card* _buildStorageCard();
  settings::Card* _buildQuickLinks();
  QWidget* _buildDeletePanel();
  // Reads the preferences and the drive again.
  void rebuild();
  void _applyWidth();
  void _showFailure(const QString& text);

  DriveProvider& drive_;
  QString syncFolder_;
  bool sideBySide_ = true;

  QScrollArea* scroll_;
  QWidget* column_;
  QBoxLayout* cards_;
  QAbstractButton* logout_;
  settings::Card* account_;
  settings::Field* email_;
  settings::Field* doctorId_;
  settings::Field* platform_;
  settings::Card* storage_;
  settings::Pill* backendTag_;
  QLabel* used_;
  QLabel* total_;
  settings::StorageMeter* meter_;
  ElidedLabel* folder_;
  settings::SmallButton* changeFolder_;
  settings::SmallButton* cloudSync_;
  QList<settings::QuickLink*> links_;
  QAbstractButton* delete_;
  Spinner* deleteSpinner_;
};

}  // namespace vexo
