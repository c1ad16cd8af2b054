/*
 * A dialog page for creating or editing a drive folder, with a name that is checked on every edit,
 * a date from a replaceable picker, and a row of palette swatches. Its state is kept in plain and
 * optional members, and refresh() pushes all of it into the widgets, so each handler changes the
 * state and then calls refresh(). _submit checks the fields, shows a loading overlay while
 * DriveProvider creates or updates the folder, then pops the route and shows a toast on the
 * navigator. In edit mode, _prefillFromMetadata reads the colour and the date asynchronously and
 * emits prefilled when it is done.
 */
#include "controls/create_folder.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaType>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <optional>

#include "controller/drive_provider.h"
#include "controls/date_picker.h"
#include "controls/dialog_parts.h"
#include "controls/drive_folder_dialog.h"
#include "controls/loading_widget.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/responsive.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/hex_to_color.h"
#include "utils/log.h"

namespace vexo {

using dialog_parts::errorFont;
using dialog_parts::uiFont;

namespace {

const QColor& kError = palette::red600;

const QColor& kLabel = palette::gray800;

const QColor& kFaded = palette::gray400;

const QColor& kBorder = palette::gray300;

// Used as the default colour; when the folder palette is empty it falls back to black in CSS form.
QString firstPaletteColor() {
  const QStringList& palette = palette::folderColors();
  return palette.isEmpty() ? palette::css(palette::black) : palette.first();
}

// Gives day/month/year with no zero padding, the form the date box shows.
QString dateTextOf(const QDate& date) {
  return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

// A colour circle of the palette row; the selected one carries a white check.
class Swatch : public QPushButton {
 public:
  Swatch(const QColor& color, QWidget* parent) : QPushButton(parent), color_(color) {
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    // Each swatch is checkable but not auto-exclusive; whatever a click toggles, refresh() then
    // sets every check again from selectedColor_.
    setAutoExclusive(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    // Inset by 2 on each side, so the 36-pixel button shows a 32-pixel circle.
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    if (isChecked()) {
      p.setPen(QPen(palette::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF c = QRectF(rect()).center();
      QPainterPath tick;
      tick.moveTo(c + QPointF(-6, 0.5));
      tick.lineTo(c + QPointF(-2, 4.5));
      tick.lineTo(c + QPointF(6.5, -4.5));
      p.drawPath(tick);
    }
  }

 private:
  QColor color_;
};

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(uiFont(14, 600));
  label->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {kLabel}));
  return label;
}

QLabel* errorLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(errorFont());
  label->setWordWrap(true);
  label->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {kError}));
  label->hide();
  return label;
}

}  // namespace

// One picker is shared by every dialog; when it is set, _selectDate uses it in place of
// date_picker::pick.
CreateFolder::DatePicker& CreateFolder::datePicker() {
  static DatePicker picker;
  return picker;
}

CreateFolder::CreateFolder(QString title, FolderType type, QString path, QString name,
                           QWidget* parent)
    : CreateFolder(AppStores::instance().get<DriveProvider>(), std::move(title), type,
                   std::move(path), std::move(name), parent) {}

CreateFolder::CreateFolder(DriveProvider& drive, QString title, FolderType type, QString path,
                           QString name, QWidget* parent)
    : QWidget(parent),
      drive_(drive),
      title_(std::move(title)),
      type_(type),
      path_(std::move(path)),
      name_(std::move(name)) {
  setObjectName(QStringLiteral("CreateFolder"));
  setFocusPolicy(Qt::ClickFocus);
  // Now is the default date. Create mode shows it at once, while edit mode leaves the date text
  // empty until the metadata has been read.
  selectedDate_ = QDateTime::currentDateTime();
  build();
  // build() must run first, because both branches reach nameInput_ and the swatches, directly or
  // through refresh().
  if (type_ == FolderType::Create) {
    selectedColor_ = firstPaletteColor();
    dateText_ = dateTextOf(selectedDate_.date());
  } else {
    nameInput_->setText(name_);
    // A prefilled name is not checked, so an existing name shows no error before it is edited.
    nameError_.reset();
    // The returned task is not awaited; its results arrive through refresh() and the prefilled
    // signal.
    _prefillFromMetadata();
  }
  refresh();
}

CreateFolder::~CreateFolder() = default;

void CreateFolder::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  outer->addWidget(dialog_parts::titleStrip(title_, 18, 60, 24, this));

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("dialogBody"));
  body->setStyleSheet(palette::sheet(QStringLiteral("#dialogBody { background: @white; }")));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(8);

  column->addWidget(fieldLabel(QStringLiteral("Folder Name"), body));
  nameInput_ = dialog_parts::nameInput(QStringLiteral("folderName"),
                                       QStringLiteral("Enter Folder Name"), body);
  // Connected to textEdited rather than textChanged, so the setText in the constructor does not
  // trigger the check; setNameText calls onNameEdited itself.
  connect(nameInput_, &QLineEdit::textEdited, this, &CreateFolder::onNameEdited);
  // Enter only leaves the input.
  connect(nameInput_, &QLineEdit::returnPressed, this, &CreateFolder::_defocus);
  column->addWidget(nameInput_);
  nameErrorLabel_ = errorLabel(body);
  nameErrorLabel_->setObjectName(QStringLiteral("nameError"));
  column->addWidget(nameErrorLabel_);
  column->addSpacing(8);

  column->addWidget(fieldLabel(QStringLiteral("Registration Date"), body));
  dateBox_ = new QPushButton(body);
  dateBox_->setObjectName(QStringLiteral("dateBox"));
  dateBox_->setCursor(Qt::PointingHandCursor);
  dateBox_->setFixedHeight(46);
  dateBox_->setFont(uiFont(14));
  // The coroutine's task is discarded; it runs on its own until the picker answers.
  connect(dateBox_, &QPushButton::clicked, this, [this] { _selectDate(); });
  column->addWidget(dateBox_);
  dateErrorLabel_ = errorLabel(body);
  dateErrorLabel_->setObjectName(QStringLiteral("dateError"));
  column->addWidget(dateErrorLabel_);
  column->addSpacing(8);

  column->addWidget(fieldLabel(QStringLiteral("Select a Tag Color"), body));
  auto* colours = new QScrollArea(body);
  colours->setObjectName(QStringLiteral("colorRow"));
  colours->setFrameShape(QFrame::NoFrame);
  colours->setWidgetResizable(true);
  colours->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  colours->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The horizontal bar is always shown, so the row keeps the same height whatever the number of
  // colours.
  colours->setFixedHeight(62);
  colours->setStyleSheet(palette::sheet(QStringLiteral(
      "QScrollArea { background: @white; border: none; }"
      "QScrollBar:horizontal { background: @gray100; height: 8px; border-radius: 4px; }"
      "QScrollBar::handle:horizontal { background: @gray400; border-radius: 4px; min-width: 32px; }"
      "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
      "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; "
      "}")));
  colourRow_ = colours;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("colorRowBody"));
  row->setStyleSheet(palette::sheet(QStringLiteral("#colorRowBody { background: @white; }")));
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 2, 0, 6);
  rowLayout->setSpacing(10);
  const QStringList& palette = palette::folderColors();
  for (int i = 0; i < palette.size(); ++i) {
    auto* swatch = new Swatch(hex_to_color::fromHex(palette[i]), row);
    swatch->setObjectName(palette[i]);
    // The index is captured rather than the colour, and selectColor looks the string up again in
    // the palette.
    connect(swatch, &QPushButton::clicked, this, [this, i] { selectColor(i); });
    swatches_.append(swatch);
    rowLayout->addWidget(swatch);
  }
  rowLayout->addStretch(1);
  colours->setWidget(row);
  column->addWidget(colours);
  column->addStretch(1);
  scroll_->setWidget(body);
  outer->addWidget(scroll_, 1);

  QHBoxLayout* buttons = dialog_parts::footerRow(this, 24, 12);
  // The row's layout belongs to a footer widget, which is fetched here so that it can parent the
  // buttons and be added to the page.
  QWidget* footer = buttons->parentWidget();
  cancel_ = dialog_parts::cancelButton(footer, 42, 18);
  connect(cancel_, &QPushButton::clicked, this, &CreateFolder::closeDialog);
  buttons->addWidget(cancel_);
  submit_ = dialog_parts::primaryButton(
      type_ == FolderType::Create ? QStringLiteral("Create") : QStringLiteral("Update"),
      QStringLiteral("submitButton"), footer, 42, 24);
  connect(submit_, &QPushButton::clicked, this, [this] { _submit(); });
  buttons->addWidget(submit_);
  outer->addWidget(footer);

  // Created last, so it lies above the other children; refresh() also raises it while the dialog
  // is busy.
  loading_ = new LoadingWidget(this);
  loading_->hide();
}

QSize CreateFolder::sizeHint() const {
  // Mobile layouts get the smaller dialog, 341 by 450 instead of 400 by 500.
  return Responsive::isMobile(parentWidget() ? parentWidget() : this) ? QSize(341, 450)
                                                                      : QSize(400, 500);
}

void CreateFolder::resizeEvent(QResizeEvent*) {
  // Keeps the 100-pixel spinner centred; a 400 by 500 dialog places it at 150, 200.
  loading_->setGeometry((width() - 100) / 2, (height() - 100) / 2, 100, 100);
}

void CreateFolder::paintEvent(QPaintEvent*) { dialog_parts::paintCard(this, 14); }

void CreateFolder::mousePressEvent(QMouseEvent* event) {
  // A click outside the input removes the keyboard focus.
  _defocus();
  QWidget::mousePressEvent(event);
}

void CreateFolder::_defocus() {
  if (nameInput_->hasFocus()) nameInput_->clearFocus();
  // Focus moves to the dialog itself, which accepts click focus, so the input loses its caret and
  // the keyboard still has a target.
  setFocus(Qt::OtherFocusReason);
}

QString CreateFolder::nameText() const { return nameInput_->text(); }

void CreateFolder::setNameText(const QString& text) {
  nameInput_->setText(text);
  // Goes through the same path as typing, because setText does not emit textEdited.
  onNameEdited(text);
}

void CreateFolder::onNameEdited(const QString& text) {
  const QString error = folderNameError(text);
  if (error.isEmpty())
    nameError_.reset();
  else
    nameError_ = error;
  // Any edit also clears a date error left by a failed submit.
  dateError_.reset();
  refresh();
}

void CreateFolder::selectColor(int index) {
  const QStringList& palette = palette::folderColors();
  if (index < 0 || index >= palette.size()) return;
  selectedColor_ = palette[index];
  refresh();
}

QString CreateFolder::dateBoxText() const {
  return dateText_.isEmpty() ? QStringLiteral("Select Date") : dateText_;
}

void CreateFolder::refresh() {
  nameErrorLabel_->setText(nameError_.value_or(QString()));
  nameErrorLabel_->setVisible(nameError_.has_value());
  dateErrorLabel_->setText(dateError_.value_or(QString()));
  dateErrorLabel_->setVisible(dateError_.has_value());
  dateBox_->setText(dateBoxText());
  dateBox_->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { text-align: left; padding: 0 12px; color: @1;"
                     " background: @white; border: 1px solid @2; border-radius: 8px; }"),
      {dateText_.isEmpty() ? kFaded : kLabel, kBorder}));
  const QStringList& palette = palette::folderColors();
  // The comparison ignores letter case, so a stored colour written in a different case still
  // checks its swatch; with no colour selected, no swatch is checked.
  for (int i = 0; i < swatches_.size(); ++i)
    swatches_[i]->setChecked(selectedColor_ &&
                             palette[i].compare(*selectedColor_, Qt::CaseInsensitive) == 0);
  loading_->setVisible(busy_);
  if (busy_) loading_->raise();
}

void CreateFolder::closeDialog() {
  // closed() is emitted before the route is popped, so listeners can still reach the dialog.
  emit closed();
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
}

QCoro::Task<void> CreateFolder::_selectDate() {
  // The guard shows whether the dialog was destroyed while the picker was open; if so, nothing on
  // this may be touched.
  QPointer<CreateFolder> self(this);
  _defocus();
  // The folder dialog's calendar runs from 1 August 2015 to 1 January 2101.
  const QDate first(2015, 8, 1);
  const QDate last(2101, 1, 1);
  const QDate start = selectedDate_.date();
  std::optional<QDate> picked;
  // A non-empty datePicker() replaces the built-in calendar, which gets the range above and the
  // current date as its start.
  if (const DatePicker picker = datePicker())
    picked = co_await picker(this, start);
  else
    picked = co_await date_picker::pick(this, first, last, start, palette::richBlack);
  if (!self) co_return;
  // No answer, or an invalid date, leaves the earlier choice as it was.
  if (picked && picked->isValid()) {
    selectedDate_ = picked->startOfDay();
    dateText_ = dateTextOf(*picked);
    dateError_.reset();
    refresh();
    log(lcUi(), QStringLiteral("Selected Date: ") +
                    selectedDate_.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  }
  _defocus();
}

QCoro::Task<void> CreateFolder::_submit() {
  QPointer<CreateFolder> self(this);
  // The name is trimmed before it is checked and sent, unlike the live check in onNameEdited.
  const QString name = nameInput_->text().trimmed();
  const QString nameProblem = folderNameError(name);
  if (nameProblem.isEmpty())
    nameError_.reset();
  else
    nameError_ = nameProblem;
  // Only dateText_ is checked. In edit mode it stays empty until the prefill sets it, and it also
  // stays empty when the path is blank.
  if (dateText_.trimmed().isEmpty())
    dateError_ = QStringLiteral("Please select date");
  else
    dateError_.reset();
  // Both errors are shown together before returning, so every problem appears at once.
  refresh();
  if (nameError_ || dateError_) co_return;
  // A colour is always sent: the first palette entry when none was chosen.
  if (!selectedColor_) selectedColor_ = firstPaletteColor();

  busy_ = true;
  refresh();
  const bool create = type_ == FolderType::Create;
  // A local copy of the reference, so the calls below do not read it through this.
  DriveProvider& drive = drive_;
  try {
    if (create)
      co_await drive.createFolder(selectedDate_, path_, *selectedColor_, name);
    else
      co_await drive.updateFolder(selectedDate_, path_, *selectedColor_, name);
  } catch (const std::exception& e) {
    // If the dialog was destroyed during the request, the failure is dropped and nothing is shown.
    if (!self) co_return;
    messages::toast(this, QStringLiteral("Operation failed: ") + describeFailure(e),
                    messages::ToastKind::error);
    busy_ = false;
    refresh();
    co_return;
  }
  if (!self) co_return;
  // The toast needs a host after the dialog is gone.
  QWidget* host = ui::Navigator::of(this);
  closeDialog();
  messages::toast(host, create ? QStringLiteral("Folder created successfully")
                               : QStringLiteral("Folder details edited successfully"));
  busy_ = false;
}

QCoro::Task<void> CreateFolder::_prefillFromMetadata() {
  QPointer<CreateFolder> self(this);
  if (path_.trimmed().isEmpty()) {
    // Nothing to read: the colour stays unselected and the date empty.
    emit prefilled();
    co_return;
  }
  prefilling_ = true;
  const FolderPrefill read = co_await readFolderPrefill(drive_, path_);
  if (!self) co_return;
  // Defaults: the first palette colour, and now.
  selectedColor_ = read.color.value_or(firstPaletteColor());
  selectedDate_ = read.date.value_or(QDateTime::currentDateTime());
  // The date text is filled even when no date was stored, so after a prefill the box never shows
  // its placeholder.
  dateText_ = dateTextOf(selectedDate_.date());
  prefilling_ = false;
  refresh();
  // Bring the stored colour into view.
  for (QPushButton* swatch : swatches_)
    if (swatch->isChecked()) colourRow_->ensureWidgetVisible(swatch, 16, 0);
  // prefilled is emitted on both the blank-path return and the read path, but not when the dialog
  // was destroyed during the read.
  emit prefilled();
}

}  // namespace vexo
