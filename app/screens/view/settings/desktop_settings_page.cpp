/*
 * Settings page of the main view: the account's email, doctor ID and platform, storage use and the
 * sync folder, quick links to other pages, logout, and account deletion. The constructor builds
 * every widget once into a centred, width-capped column inside a scroll area and keeps pointers to
 * the ones it updates. rebuild() rewrites their texts and states from Session and DriveProvider;
 * it runs at construction and on each changed signal from either. resizeEvent switches the two
 * cards between a row and a column. The folder, logout and delete actions are coroutines, and the
 * ones that touch the page afterwards hold a QPointer, since the page can be destroyed while they
 * wait.
 */
#include "view/settings/desktop_settings_page.h"

#include <ui_engine/ui_app.h>

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <cmath>
#include <optional>

#include "controller/drive_provider.h"
#include "controller/main_page.h"
#include "controller/session.h"
#include "controls/app_confirm_dialog.h"
#include "controls/elided_label.h"
#include "controls/flow_layout.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "services/platform/file_dialogs.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/settings/settings_card.h"
#include "view/settings/settings_controls.h"

namespace vexo {

using namespace settings;

namespace {

constexpr int kPagePadding = 24;
constexpr int kSectionGap = 20;
// How long each snack bar of this page stays up, in milliseconds.
constexpr int kMessageMs = 4000;

// The system the program runs on, as the account card names it.
QString desktopPlatformName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("Windows desktop");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macOS desktop");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("Linux desktop");
#else
  return QStringLiteral("Desktop");
#endif
}

// A decimal number in the C locale, whatever the user's locale; 0 for any
// other text.
double readGigabytes(const QString& text) {
  // Parsed with the C locale so stored texts read the same everywhere: "1.5" gives 1.5, but "1,5"
  // fails and gives 0. A text that parses to an infinite or NaN value gives 0 too.
  bool ok = false;
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(value) ? value : 0.0;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text, so values from the session, such as the email, show exactly as stored and are
  // never read as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

}  // namespace

DesktopSettingsPage::StorageFigures DesktopSettingsPage::storageFigures(const QString& usedText,
                                                                        const QString& totalText) {
  StorageFigures figures;
  figures.used = readGigabytes(usedText);
  figures.total = readGigabytes(totalText);
  // Clamped to [0, 1]. Used "3" of total "8" gives 0.375; 12.5 of 10 gives 1, not 1.25. A total of
  // 0, or one that failed to parse, gives 0 rather than dividing by zero.
  figures.share = figures.total > 0 ? qBound(0.0, figures.used / figures.total, 1.0) : 0.0;
  return figures;
}

DesktopSettingsPage::DesktopSettingsPage(QWidget* parent)
    : QWidget(parent), drive_(AppStores::instance().get<DriveProvider>()) {
  setObjectName(QStringLiteral("DesktopSettingsPage"));
  // Read once, here. Afterwards only changeFolder sets it, so rebuild() shows this cached value
  // rather than re-reading the session.
  syncFolder_ = AppStores::instance().get<Session>().syncFolder();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("settingsScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // Resizable with no horizontal bar: the body follows the viewport's width, so the column narrows
  // instead of scrolling sideways.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The light background under the whole scrolling column.
  QPalette ground = scroll_->palette();
  ground.setColor(QPalette::Window, palette::pageBackground);
  scroll_->setPalette(ground);
  scroll_->viewport()->setPalette(ground);
  // The viewport fills its own background too, so space below a short body shows the page colour.
  scroll_->viewport()->setAutoFillBackground(true);
  outer->addWidget(scroll_);

  auto* body = new QWidget;
  body->setPalette(ground);
  body->setAutoFillBackground(true);
  auto* centre = new QHBoxLayout(body);
  centre->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
  centre->setSpacing(0);
  column_ = new QWidget(body);
  column_->setObjectName(QStringLiteral("settingsColumn"));
  column_->setMaximumWidth(kMaxColumnWidth);
  // With zero-stretch spacers on both sides and the column at stretch 1, capped at
  // kMaxColumnWidth, a wide page splits its leftover width between the spacers, which centres the
  // column.
  centre->addStretch(0);
  centre->addWidget(column_, 1);
  centre->addStretch(0);
  scroll_->setWidget(body);

  auto* sections = new QVBoxLayout(column_);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(kSectionGap);
  sections->addWidget(_buildHeader());
  cards_ = new QBoxLayout(QBoxLayout::LeftToRight);
  // Each card's shadow takes kShadow on both sides, so subtracting two shadows leaves the visible
  // faces kSectionGap apart.
  cards_->setSpacing(kSectionGap - 2 * Card::kShadow);
  account_ = _buildAccountCard();
  storage_ = _buildStorageCard();
  cards_->addWidget(account_, 1);
  cards_->addWidget(storage_, 1);
  // The cards' shadows reach past their faces: the rows around line up with
  // the faces, not the shadows.
  auto* cardsHolder = new QVBoxLayout;
  // The negative margins pull the cards out by the shadow width, so their faces line up with the
  // header and the delete panel.
  cardsHolder->setContentsMargins(-Card::kShadow, -Card::kShadow, -Card::kShadow, -Card::kShadow);
  cardsHolder->addLayout(cards_);
  sections->addLayout(cardsHolder);
  Card* links = _buildQuickLinks();
  auto* linksHolder = new QVBoxLayout;
  linksHolder->setContentsMargins(-Card::kShadow, -Card::kShadow, -Card::kShadow, -Card::kShadow);
  linksHolder->addWidget(links);
  sections->addLayout(linksHolder);
  sections->addWidget(_buildDeletePanel());
  sections->addStretch(1);

  // rebuild() re-reads every shown value, so any change in the drive refreshes the whole page.
  connect(&drive_, &DriveProvider::changed, this, [this] { rebuild(); });
  // The deletion's state is the session's.
  connect(&AppStores::instance().get<Session>(), &Session::changed, this, [this] { rebuild(); });
  rebuild();
  // At construction, width() is still the widget's initial size; the first resizeEvent applies the
  // real layout direction.
  _applyWidth();
}

DesktopSettingsPage::~DesktopSettingsPage() = default;

// ---- Building ----------------------------------------------------------------------

QWidget* DesktopSettingsPage::_buildHeader() {
  auto* header = new QWidget(column_);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* title = textLabel(QStringLiteral("Settings"), text_styles::settingsTitle(),
                          palette::textTitle, header);
  title->setObjectName(QStringLiteral("settingsTitle"));
  row->addWidget(title, 1, Qt::AlignVCenter);
  logout_ = new GhostButton(header);
  // The page, not the button, owns the dialog: showLogoutDialog returns nullptr when the page is
  // on no navigator.
  connect(logout_, &QAbstractButton::clicked, this, [this] { showLogoutDialog(); });
  row->addWidget(logout_, 0, Qt::AlignVCenter);
  return header;
}

Card* DesktopSettingsPage::_buildAccountCard() {
  auto* card = new Card(Icon::person, QStringLiteral("Account"), column_);
  card->setObjectName(QStringLiteral("accountCard"));
  email_ = new Field(QStringLiteral("Email"), QString(), card);
  doctorId_ = new Field(QStringLiteral("Doctor ID"), QString(), card);
  platform_ = new Field(QStringLiteral("Platform"), desktopPlatformName(), card);
  card->content()->addWidget(email_);
  card->content()->addWidget(new Divider(card));
  card->content()->addWidget(doctorId_);
  card->content()->addWidget(new Divider(card));
  card->content()->addWidget(platform_);
  return card;
}

Card* DesktopSettingsPage::_buildStorageCard() {
  auto* card = new Card(Icon::cloud, QStringLiteral("Storage"), column_);
  card->setObjectName(QStringLiteral("storageCard"));
  backendTag_ = new Pill(QString(), palette::accent, card);
  backendTag_->setObjectName(QStringLiteral("backendTag"));
  card->setTag(backendTag_);

  QVBoxLayout* content = card->content();
  auto* figures = new QHBoxLayout;
  figures->setSpacing(8);
  used_ = textLabel(QString(), text_styles::strongLabel(), palette::textTitle, card);
  used_->setObjectName(QStringLiteral("storageUsed"));
  total_ = textLabel(QString(), text_styles::smallLabel(), palette::textMuted, card);
  total_->setObjectName(QStringLiteral("storageTotal"));
  figures->addWidget(used_, 1, Qt::AlignLeft | Qt::AlignBottom);
  figures->addWidget(total_, 0, Qt::AlignRight | Qt::AlignBottom);
  content->addLayout(figures);
  content->addSpacing(10);
  meter_ = new StorageMeter(card);
  meter_->setObjectName(QStringLiteral("storageBar"));
  content->addWidget(meter_);
  content->addSpacing(6);
  content->addWidget(new Divider(card));
  auto* folderCaption = textLabel(QStringLiteral("SYNC FOLDER"), text_styles::sectionCaption(),
                                  palette::textMuted, card);
  content->addWidget(folderCaption);
  content->addSpacing(6);
  folder_ = new ElidedLabel(QString(), 2, text_styles::fieldText(), palette::textBody, card, true);
  QSizePolicy folderPolicy = folder_->sizePolicy();
  folderPolicy.setHorizontalPolicy(QSizePolicy::Expanding);
  folder_->setSizePolicy(folderPolicy);
  folder_->setObjectName(QStringLiteral("syncFolderText"));
  content->addWidget(folder_);
  content->addSpacing(16);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  changeFolder_ = new SmallButton(QStringLiteral("Change Folder"), Icon::folder, true, card);
  changeFolder_->setObjectName(QStringLiteral("changeFolder"));
  cloudSync_ = new SmallButton(QStringLiteral("Cloud Sync"), Icon::sync, false, card);
  cloudSync_->setObjectName(QStringLiteral("storageCloudSync"));
  buttons->addWidget(changeFolder_, 1);
  buttons->addWidget(cloudSync_, 1);
  content->addLayout(buttons);
  connect(changeFolder_, &QAbstractButton::clicked, this, [this] { changeFolder(); });
  // Uses drive_.updatePage with the sync page's number, the same route the quick links take.
  connect(cloudSync_, &QAbstractButton::clicked, this,
          [this] { drive_.updatePage(main_page::numberOf(MainPage::syncCentre)); });
  return card;
}

Card* DesktopSettingsPage::_buildQuickLinks() {
  auto* card = new Card(Icon::bolt, QStringLiteral("Quick Links"), column_);
  card->setObjectName(QStringLiteral("quickLinksCard"));
  auto* tiles = new QWidget(card);
  auto* flow = new FlowLayout(tiles, 10, 10);
  flow->setContentsMargins(0, 0, 0, 0);
  struct Tile {
    Icon icon;
    const char* label;
    MainPage page;
  };
  const Tile table[] = {
      {Icon::home, "Home", MainPage::home},
      {Icon::healing, "Manage Diseases", MainPage::diseases},
      {Icon::sync, "Cloud Sync", MainPage::syncCentre},
      // The pages no control of the shell opens: the records as a list, and
      // the categories with their fields and the workbook export.
      {Icon::people, "Patients", MainPage::patientsList},
      {Icon::category, "Manage Categories", MainPage::categories},
  };
  for (const Tile& tile : table) {
    auto* link = new QuickLink(tile.icon, QString::fromLatin1(tile.label), tiles);
    flow->addWidget(link);
    links_.append(link);
    // The page number is computed once per tile and captured by value, so each link keeps its own
    // number.
    const int page = main_page::numberOf(tile.page);
    connect(link, &QAbstractButton::clicked, this, [this, page] { drive_.updatePage(page); });
  }
  card->content()->addWidget(tiles);
  return card;
}

QWidget* DesktopSettingsPage::_buildDeletePanel() {
  auto* panel = new QWidget(column_);
  panel->setObjectName(QStringLiteral("deleteAccountPanel"));
  panel->setAttribute(Qt::WA_StyledBackground, true);
  panel->setStyleSheet(
      palette::sheet(QStringLiteral("#deleteAccountPanel { background: @red50; border: 1px solid "
                                    "@red200; border-radius: 16px; }")));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(20, 18, 20, 18);
  row->setSpacing(14);
  row->addWidget(new IconView(Icon::warning, 24, palette::danger, panel), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* heading =
      textLabel(QStringLiteral("Delete account"), text_styles::heading(), palette::red700, panel);
  auto* line = textLabel(QStringLiteral("Permanently remove this account and all associated data."),
                         text_styles::smallLabel(), palette::red600, panel);
  line->setWordWrap(true);
  texts->addWidget(heading);
  texts->addWidget(line);
  row->addLayout(texts, 1);

  auto* button = new QPushButton(QStringLiteral("Delete Account"), panel);
  button->setObjectName(QStringLiteral("deleteAccount"));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::buttonLabel());
  button->setFixedSize(150, 42);
  button->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { background: @white; color: @red600; border: 1px solid @red500;"
                     " border-radius: 10px; }"
                     "QPushButton:hover { background: @red100; }"
                     "QPushButton:disabled { background: @white; border-color: @red300; }")));
  deleteSpinner_ = new Spinner(18, palette::danger, 2.0, button);
  // Centred on the button's final size, which is fixed just above: (150 - 18) / 2 = 66 across and
  // (42 - 18) / 2 = 12 down.
  deleteSpinner_->setGeometry((button->width() - 18) / 2, (button->height() - 18) / 2, 18, 18);
  deleteSpinner_->hide();
  // Kept so rebuild() can disable the button and blank its text during deletion.
  delete_ = button;
  connect(button, &QPushButton::clicked, this, [this] { showDeleteAccountDialog(); });
  row->addWidget(button, 0, Qt::AlignVCenter);
  return panel;
}

// ---- Reading the state ---------------------------------------------------------------

void DesktopSettingsPage::rebuild() {
  const Session& session = AppStores::instance().get<Session>();
  const QString email = session.userName();
  // An empty user name shows "Unknown email" rather than a blank field.
  email_->setValue(email.isEmpty() ? QStringLiteral("Unknown email") : email);
  const std::optional<qint64> doctorId = session.doctorId();
  // With no doctor ID, a dash is shown.
  doctorId_->setValue(doctorId ? QString::number(*doctorId) : QStringLiteral("—"));

  const bool cloud = drive_.backend() == StorageBackend::cloud;
  backendTag_->set(cloud ? QStringLiteral("Cloud storage") : QStringLiteral("Device storage"),
                   cloud ? palette::accent : palette::slate500);
  const StorageFigures figures =
      storageFigures(drive_.usedStorageText(), drive_.totalStorageText());
  // Formatted with the C locale, two decimals for used and none for total: 3.456 and 64 give "3.46
  // GB used" and "of 64 GB".
  used_->setText(QLocale::c().toString(figures.used, 'f', 2) + QStringLiteral(" GB used"));
  total_->setText(QStringLiteral("of ") + QLocale::c().toString(figures.total, 'f', 0) +
                  QStringLiteral(" GB"));
  // The bar takes the danger colour when figures.nearlyFull() holds, and the accent colour
  // otherwise.
  meter_->set(figures.share, figures.nearlyFull() ? palette::danger : palette::accent);

  const QString root = drive_.deviceRootPath();
  // The saved sync folder comes first, then the drive's device root, then "Not selected".
  folder_->setText(!syncFolder_.isEmpty() ? syncFolder_
                   : !root.isEmpty()      ? root
                                          : QStringLiteral("Not selected"));

  // While a deletion runs, the button is disabled and its text blanked, so the spinner is all that
  // shows inside it.
  const bool deleting = isDeleting();
  delete_->setEnabled(!deleting);
  delete_->setText(deleting ? QString() : QStringLiteral("Delete Account"));
  deleteSpinner_->setVisible(deleting);
}

void DesktopSettingsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _applyWidth();
}

void DesktopSettingsPage::_applyWidth() {
  // The direction is set only when it changes, so an ordinary resize does not re-lay out the
  // cards.
  sideBySide_ = width() >= kSideBySideWidth;
  const QBoxLayout::Direction direction =
      sideBySide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (cards_->direction() != direction) cards_->setDirection(direction);
}

void DesktopSettingsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::pageBackground);
}

// ---- Texts (tests) ---------------------------------------------------------------------

bool DesktopSettingsPage::isDeleting() const {
  // Read from the session each time, not cached, so it reflects a deletion started from anywhere.
  return AppStores::instance().get<Session>().isDeletingAccount();
}
QString DesktopSettingsPage::emailText() const { return email_->valueText(); }
QString DesktopSettingsPage::doctorIdText() const { return doctorId_->valueText(); }
QString DesktopSettingsPage::platformText() const { return platform_->valueText(); }
QString DesktopSettingsPage::backendLabel() const { return backendTag_->text(); }
QColor DesktopSettingsPage::backendTagColor() const { return backendTag_->color(); }
QString DesktopSettingsPage::usedText() const { return used_->text(); }
QString DesktopSettingsPage::totalText() const { return total_->text(); }
QString DesktopSettingsPage::folderText() const { return folder_->text(); }
QAbstractButton* DesktopSettingsPage::changeFolderButton() const { return changeFolder_; }
QAbstractButton* DesktopSettingsPage::cloudSyncButton() const { return cloudSync_; }

// ---- Actions ----------------------------------------------------------------------------

QCoro::Task<void> DesktopSettingsPage::changeFolder() {
  // Guards the page across both awaits: the folder picker and the drive's reconfiguration.
  QPointer<DesktopSettingsPage> self(this);
  std::optional<QString> picked;
  try {
    const QString title;
    const QString initialDirectory;
    const QString confirm = QStringLiteral("Use Folder");
    picked = co_await FileDialogs::getDirectoryPath(title, initialDirectory, confirm);
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("Change folder error: ") + describeFailure(e));
    // If the picker throws, the error is logged and nothing changes: neither the session nor the
    // page.
    co_return;
  }
  // A cancelled picker (nullopt) or an empty path leaves everything as it was.
  if (!picked || picked->isEmpty()) co_return;
  const QString path = *picked;
  // The drive reads the folder from the preference: it is stored first.
  AppStores::instance().get<Session>().setSyncFolder(path);
  DriveProvider& drive = AppStores::instance().get<DriveProvider>();
  co_await drive.configureDesktopSyncRoot();
  // If the page is gone by now, the folder is still saved and the drive configured; only the page
  // update and the message are skipped.
  if (!self) co_return;
  syncFolder_ = path;
  rebuild();
  messages::snackBar(this, QStringLiteral("Sync folder updated"), {}, kMessageMs);
}

AppConfirmDialog* DesktopSettingsPage::showLogoutDialog() {
  // Without a navigator, no dialog is made and nullptr is returned.
  if (!ui::Navigator::of(this)) return nullptr;
  auto* dialog = new AppConfirmDialog(
      {QStringLiteral("Logout"),
       QStringLiteral("Are you sure you want to logout from this desktop app?"),
       {},
       QStringLiteral("Logout")},
      Icon::logout, {}, {ConfirmLook::centered});
  dialog->setObjectName(QStringLiteral("SettingsLogoutDialog"));
  // The lambda captures nothing, and logout() is called without the page, so it still runs if the
  // page is destroyed before confirmation.
  AppConfirmDialog::openThen(this, dialog, [] { logout(); });
  return dialog;
}

AppConfirmDialog* DesktopSettingsPage::showDeleteAccountDialog() {
  if (!ui::Navigator::of(this)) return nullptr;
  auto* dialog = new AppConfirmDialog(
      {QStringLiteral("Delete account"),
       QStringLiteral("This will permanently delete your Vexo account and associated data. "
                      "This action cannot be undone."),
       {},
       QStringLiteral("Delete Account")},
      Icon::deleteForever, {}, {ConfirmLook::centered});
  dialog->setObjectName(QStringLiteral("DeleteAccountDialog"));
  QPointer<DesktopSettingsPage> self(this);
  // A click beside the dialog closes it.
  AppConfirmDialog::openThen(this, dialog, [self] {
    // A confirmation that arrives after the page is destroyed does nothing.
    if (self) self->deleteAccount();
  });
  return dialog;
}

QCoro::Task<void> DesktopSettingsPage::logout() {
  // The session runs every step even when one fails (each failure logged)
  // and then says "signed out", and the root shows the splash screen. The
  // remembered cloud credentials go too.
  co_await AppStores::instance().get<Session>().logout(true);
}

QCoro::Task<void> DesktopSettingsPage::deleteAccount() {
  // The session deletes the account and, once it is deleted, signs out,
  // whatever becomes of this page meanwhile; the page only tells the outcome.
  Session& session = AppStores::instance().get<Session>();
  // A second request while a deletion is running returns at once.
  if (session.isDeletingAccount()) co_return;
  QPointer<DesktopSettingsPage> self(this);
  // Shown over the navigator: a message outlives the page that the logout
  // takes away.
  QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
  const Session::Deletion outcome = co_await session.deleteAccount();
  using Status = Session::Deletion::Status;
  switch (outcome.status) {
    // Success is reported on the navigator, if it still exists, whether or not this page survived.
    case Status::deleted:
      if (navigator)
        messages::snackBar(navigator.data(), QStringLiteral("Account deleted successfully"), {},
                           kMessageMs);
      break;
    case Status::refused:
      // A refusal shows the session's own message, or a generic one when that message is empty,
      // but only while the page exists.
      if (self)
        _showFailure(outcome.message.isEmpty() ? QStringLiteral("Failed to delete account")
                                               : outcome.message);
      break;
    case Status::failed:
      // A failure shows the session's message after a fixed prefix, for example "Delete account
      // failed: timeout".
      if (self) _showFailure(QStringLiteral("Delete account failed: ") + outcome.message);
      break;
    // An ignored request shows nothing.
    case Status::ignored:
      break;
  }
}

void DesktopSettingsPage::_showFailure(const QString& text) {
  // Every failure on this page uses the failure style and stays up for kMessageMs.
  messages::statusSnackBar(this, text, messages::SnackKind::failure, kMessageMs);
}

}  // namespace vexo
