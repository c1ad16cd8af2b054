#include "view/patients/desktop_patients_list.h"

#include <ui_engine/ui_app.h>

#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <numeric>

#include "controller/drive_provider.h"
#include "controller/records_store.h"
#include "controls/card_grid_view.h"
#include "controls/card_menu.h"
#include "controls/home_layout.h"
#include "controls/kit_button.h"
#include "controls/load_failure_view.h"
#include "controls/loading_widget.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/no_page_found.h"
#include "controls/record_card_painter.h"
#include "controls/spinner.h"
#include "services/api/avatar_cache.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/home/home/delete_patients.h"
#include "view/home/home/home_records.h"
#include "view/patients/patients_search_bar.h"
#include "view/routes.h"

namespace vexo {
namespace {

constexpr int kColumns = 3;
constexpr int kSpacing = 50;
// Room around the cards inside the grid for their shadows.
constexpr int kShadowInset = 8;
constexpr int kGapBelowSearch = 24;

// Whether `value` lower-cased contains `lowerQuery` (already lower-cased).
// Lower-casing a whole text maps each UTF-16 unit on its own except for
// surrogate pairs and U+0130, so texts without those are compared unit by
// unit in place, without making a lower-cased copy (the search runs over
// every record on each keystroke).
bool lowerContains(QStringView value, QStringView lowerQuery) {
  for (QChar c : value)
    if (c.isSurrogate() || c.unicode() == 0x130)
      return value.toString().toLower().contains(lowerQuery);
  const qsizetype m = lowerQuery.size();
  for (qsizetype i = 0; i + m <= value.size(); ++i) {
    qsizetype k = 0;
    while (k < m && value[i + k].toLower() == lowerQuery[k]) ++k;
    if (k == m) return true;
  }
  return false;
}

bool lowerContains(const std::optional<QString>& value, QStringView lowerQuery) {
  return value && lowerContains(QStringView(*value), lowerQuery);
}

bool ageContains(std::optional<qint64> age, QStringView lowerQuery) {
  if (!age) return false;
  // A decimal number holds only digits and "-".
  for (QChar c : lowerQuery)
    if (!c.isDigit() && c != QLatin1Char('-')) return false;
  return QString::number(*age).contains(lowerQuery);
}

// The search: the query (lower-cased, not trimmed) occurs in the record's
// name, disease title, phone, age (decimal) or sex, each lower-cased; a
// value the record lacks never matches.
bool found(const ListPatientsResponseDatum& record, QStringView lowerQuery) {
  return lowerContains(record.nameOfPatient, lowerQuery) ||
         (record.disease && lowerContains(record.disease->title, lowerQuery)) ||
         lowerContains(record.phoneOfPatient, lowerQuery) || ageContains(record.age, lowerQuery) ||
         lowerContains(record.sex, lowerQuery);
}

}  // namespace

DesktopPatientsList::DesktopPatientsList(QWidget* parent)
    : QWidget(parent),
      drive_(AppStores::instance().get<DriveProvider>()),
      records_(AppStores::instance().get<RecordsStore>()) {
  setObjectName(QStringLiteral("DesktopPatientsList"));
  connect(&records_, &RecordsStore::changed, this, &DesktopPatientsList::takeRecords);

  loadingWidget_ = new LoadingWidget(this);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("patientsListBody"));

  searchBar_ = new PatientsSearchBar(body_);
  connect(searchBar_, &PatientsSearchBar::textChanged, this, &DesktopPatientsList::search);

  grid_ = new CardGridView(body_);
  grid_->setObjectName(QStringLiteral("patientsGrid"));
  grid_->setInset(kShadowInset);
  AvatarCache* avatars = AvatarCache::shared();
  cardPainter_ = std::make_unique<RecordCardPainter>(avatars);
  grid_->setPainter(cardPainter_.get());
  connect(avatars, &AvatarCache::arrived, grid_->viewport(), qOverload<>(&QWidget::update));
  connect(grid_, &CardGridView::cardClicked, this, &DesktopPatientsList::onCardClicked);

  spinner_ = new Spinner(36, palette::steelBlue, 3.0, body_);
  spinner_->setObjectName(QStringLiteral("patientsSpinner"));

  emptyState_ = new NoPageFound(QStringLiteral("Opps, No Patients Found"),
                                QStringLiteral("Please click on add icon to add a new Patient"),
                                QStringLiteral("asstes/images/not-found.jpg"), body_);
  emptyState_->setObjectName(QStringLiteral("patientsEmpty"));

  QPointer<DesktopPatientsList> self(this);
  auto* failure = new LoadFailureView(
      [self] {
        if (self) self->patientsList();
      },
      body_);
  failure->setObjectName(QStringLiteral("patientsFailure"));
  failure->label()->setObjectName(QStringLiteral("patientsFailureText"));
  failure->retryButton()->setObjectName(QStringLiteral("patientsRetry"));
  failureView_ = failure;
  failureLabel_ = failure->label();
  retry_ = failure->retryButton();

  // The page body follows the drive store.
  connect(&drive_, &DriveProvider::changed, this, &DesktopPatientsList::refresh);
  _initialize();
}

DesktopPatientsList::~DesktopPatientsList() = default;

void DesktopPatientsList::_initialize() {
  if (initialised_) return;
  initialised_ = true;
  loading_ = false;
  refresh();
  patientsList();
}

bool DesktopPatientsList::isShownByNavigator() const {
  // A navigator that is being torn down has no routes left.
  const ui::Navigator* navigator = ui::Navigator::of(this);
  return navigator && navigator->depth() > 0;
}

// ---- Records ---------------------------------------------------------------------

QCoro::Task<void> DesktopPatientsList::patientsList() {
  // A reload keeps the list on show until the new one arrives.
  if (!lastReply_) {
    shown_.clear();
    failure_.reset();
    refresh();
  }
  co_await records_.load();
}

void DesktopPatientsList::takeRecords() {
  const Listing<ListPatientsResponse>& listing = records_.records();
  if (!listing.takeNew(takenLoad_)) return;
  if (!listing.reply) {
    lastReply_.reset();
    shown_.clear();
    failure_ = QStringLiteral("Could not load records: ") + listing.failure.value_or(QString());
    refresh();
    return;
  }
  showRecords(*listing.reply, listing.answered);
}

QCoro::Task<void> DesktopPatientsList::showRecords(ListPatientsResponse reply, quint64 load) {
  QPointer<DesktopPatientsList> self(this);
  emit recordsReplyArrived();
  if (!self) co_return;  // closed by a receiver of the signal
  // Sorted on a worker; the grid takes the outcome in one step.
  home_records::SortedRecords sorted =
      co_await home_records::sortOnWorker(std::move(reply.data), QString());
  // The page may have gone, or a newer load started, in the meantime.
  if (!self || self->records_.records().load != load) co_return;
  reply.data = std::move(sorted.all);
  // The search typed and the place scrolled to stay.
  const int scrolled = self->grid_->verticalScrollBar()->value();
  self->failure_.reset();
  self->lastReply_ = std::move(reply);
  const QString typed = self->searchBar_->lineEdit()->text();
  if (typed.isEmpty()) {
    self->shown_.resize(self->lastReply_->data.size());
    std::iota(self->shown_.begin(), self->shown_.end(), 0);
    self->refresh();
  } else {
    self->search(typed);
  }
  self->grid_->verticalScrollBar()->setValue(scrolled);
}

QList<DesktopPatientsList::Record> DesktopPatientsList::shownRecords() const {
  QList<Record> records;
  if (!lastReply_) return records;
  records.reserve(shown_.size());
  for (int position : shown_) records.append(lastReply_->data[position]);
  return records;
}

void DesktopPatientsList::search(const QString& text) {
  if (!lastReply_) return;
  const QString query = text.toLower();
  const QList<Record>& all = lastReply_->data;
  QList<int> shown;
  shown.reserve(all.size());
  for (int i = 0; i < all.size(); ++i) {
    if (found(all[i], query)) shown.append(i);
  }
  shown_ = std::move(shown);
  refresh();
}

// ---- Card actions ----------------------------------------------------------------

void DesktopPatientsList::onCardClicked(int index, int part, const QPoint& globalPos) {
  if (index < 0 || index >= shown_.size()) return;
  QPointer<DesktopPatientsList> self(this);
  if (part == RecordCardPainter::menuButton) {
    auto* menu = new CardMenu(
        [self, index](int value) {
          if (self) self->runCardMenuEntry(index, value);
        },
        this);
    menu->popUpAt(globalPos);
    return;
  }
  // Leave the click handler before the page may change.
  QTimer::singleShot(0, this, [self, index] {
    if (self) self->openRecord(index);
  });
}

void DesktopPatientsList::openRecord(int index) {
  if (!lastReply_ || index < 0 || index >= shown_.size()) return;
  // The spreadsheet editor may have changed the record or copied it.
  routes::reloadWhenClosed(routes::openRecord(this, lastReply_->data[shown_[index]]), this,
                           [this] { patientsList(); });
}

void DesktopPatientsList::runCardMenuEntry(int index, int value) {
  if (!lastReply_ || index < 0 || index >= shown_.size()) return;
  const Record record = lastReply_->data[shown_[index]];
  if (value == CardMenu::kEdit)
    editRecord(record);
  else if (value == CardMenu::kDelete)
    deleteRecord(record);
}

void DesktopPatientsList::editRecord(const Record& record) {
  // However the dialog closes, the list loads again.
  routes::reloadWhenClosed(
      routes::showEntryForm(this, home_records::_getUseCaseFromPatient(record), record), this,
      [this] { patientsList(); });
}

void DesktopPatientsList::deleteRecord(const Record& record) {
  // A click outside does not close it; the dialog reports its own outcome.
  [](QPointer<DesktopPatientsList> self, Record record) -> QCoro::Task<void> {
    const QString folderId = record.folderId.value_or(QString());
    const QString id = record.id ? QString::number(*record.id) : QString();
    const QString name = record.nameOfPatient.value_or(QString());
    co_await delete_patients::ask(self, folderId, id, name);
    if (self && self->isShownByNavigator()) self->patientsList();
  }(this, record);
}

// ---- Building --------------------------------------------------------------------

void DesktopPatientsList::refresh() {
  loadingWidget_->setVisible(loading_);
  body_->setVisible(!loading_);
  const bool failed = failure_.has_value();
  const bool empty = lastReply_ && shown_.isEmpty();
  cardPainter_->setRecords(lastReply_ ? lastReply_->data : QList<Record>(), shown_);
  grid_->setCount(int(shown_.size()));
  grid_->setVisible(lastReply_ && !empty);
  spinner_->setVisible(!failed && !lastReply_);
  emptyState_->setVisible(empty);
  failureView_->setVisible(failed);
  if (failed) failureLabel_->setText(*failure_);
  layoutPage();
  emit recordsShown();
}

void DesktopPatientsList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPage();
}

void DesktopPatientsList::layoutPage() {
  loadingWidget_->setGeometry(rect());
  body_->setGeometry(rect());
  const int w = width();
  const int side = home_layout::pageSidePadding(w);
  const int inner = qMax(0, w - 2 * side);
  const int top = home_layout::kPageVerticalPadding;
  searchBar_->setGeometry(side, top, inner, PatientsSearchBar::kHeight);
  const int y = top + PatientsSearchBar::kHeight + kGapBelowSearch;
  const QRect area(side, y, inner, qMax(0, height() - home_layout::kPageVerticalPadding - y));

  grid_->setGeometry(area.adjusted(-kShadowInset, -kShadowInset, kShadowInset, kShadowInset));
  // Cells 1.5 times as wide as high. The height is worked out for the width
  // the cards will have: without the scroll bar when they all fit, else
  // beside it (deciding once, so that the bar never comes and goes).
  const auto cardHeightFor = [](int viewportWidth) {
    const int cardWidth = (viewportWidth - 2 * kShadowInset - (kColumns - 1) * kSpacing) / kColumns;
    return qMax(1, qRound(cardWidth / 1.5));
  };
  int cardHeight = cardHeightFor(grid_->width());
  const int rows = (grid_->count() + kColumns - 1) / kColumns;
  const int content = rows * cardHeight + qMax(0, rows - 1) * kSpacing + 2 * kShadowInset;
  if (content > grid_->height())
    cardHeight = cardHeightFor(grid_->width() - grid_->verticalScrollBar()->sizeHint().width());
  grid_->setGrid(kColumns, cardHeight, kSpacing);

  const QSize spin = spinner_->sizeHint();
  spinner_->setGeometry(QRect(area.center() - QPoint(spin.width() / 2, spin.height() / 2), spin));
  emptyState_->setGeometry(area);
  failureView_->setGeometry(area);
}

}  // namespace vexo
