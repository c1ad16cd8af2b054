/*
 * Shows the fields of one category as a searchable list of cards, newest first, and exports that
 * category's patients to a workbook. The constructor builds the toolbar, header row and body, then
 * starts the field load, the patient load and the Downloads lookup side by side. A field load only
 * shows the spinner and asks the catalog store; its reply arrives through the store's changed
 * signal in takeFields, which sorts it and rebuilds the cards. Every dialog that a card or the add
 * button opens reloads the fields when it closes, as long as the page still exists.
 */
#include "view/categories/desktop_manage_fields.h"

#include <ui_engine/ui_app.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/catalog_store.h"
#include "controller/category_export.h"
#include "controller/drive_provider.h"
#include "controller/main_page.h"
#include "controller/records_store.h"
#include "controls/button_looks.h"
#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/catalog_delete.h"
#include "view/categories/add_category_field_pop_up.h"
#include "view/categories/desktop_category_field_card.h"

namespace vexo {

void DesktopManageFields::sortNewestFirst(QList<CategoryField>& fields) {
  // The sort is stable, so fields whose stamps fully match keep their reply order. When
  // toQDateTime gives equal times, the microsecond part decides, higher first: two fields both at
  // 10:00:00.123 but with microseconds 456 and 789 sort as 789, then 456.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const CategoryField& a, const CategoryField& b) {
                     const QDateTime& x = a.createdAt.toQDateTime();
                     const QDateTime& y = b.createdAt.toQDateTime();
                     if (x != y) return x > y;
                     return a.createdAt.microsecond() > b.createdAt.microsecond();
                   });
}

QList<CategoryField> DesktopManageFields::matching(const QList<CategoryField>& source,
                                                   const QString& text) {
  // Both sides are lower-cased, so "Flu" finds "Influenza". A field without a title is compared as
  // an empty title.
  const QString needle = text.toLower();
  QList<CategoryField> found;
  for (const CategoryField& f : source)
    if (f.title.value_or(QString()).toLower().contains(needle)) found.append(f);
  return found;
}

DesktopManageFields::DesktopManageFields(CategoryData category, QWidget* parent)
    : QWidget(parent),
      catalog_(AppStores::instance().get<CatalogStore>()),
      category_(std::move(category)) {
  setObjectName(QStringLiteral("DesktopManageFields"));
  // Connected before the first load starts, so a reply that comes in at once is not missed.
  connect(&catalog_, &CatalogStore::changed, this, &DesktopManageFields::takeFields);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* tools = new QHBoxLayout;
  tools->setSpacing(16);
  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("fieldsBack"));
  back->setToolTip(QStringLiteral("Back"));
  back->setCursor(Qt::PointingHandCursor);
  back->setAutoRaise(true);
  back->setIcon(icons::icon(Icon::arrowBack, palette::black, 24));
  back->setIconSize(QSize(24, 24));
  back->setFixedSize(40, 40);
  // Going back only changes the page number on the drive provider; nothing on this page is saved
  // or reset here.
  connect(back, &QToolButton::clicked, this, [] {
    AppStores::instance().get<DriveProvider>().updatePage(
        main_page::numberOf(MainPage::categories));
  });
  back_ = back;
  tools->addWidget(back);
  tools->addWidget(
      category_page_parts::searchField(QStringLiteral("fieldSearch"),
                                       QStringLiteral("Search Fields"), &searchController_, this),
      1);
  // searchField fills searchController_ through the pointer it is given, so this connect has to
  // come after that call.
  connect(searchController_, &QLineEdit::textChanged, this,
          [this](const QString& value) { search(value); });
  import_ = new KitButton(
      button_looks::pill(), QStringLiteral("Import Data"), Icon::download,
      [this] { importIntoExcel(); }, this);
  import_->setObjectName(QStringLiteral("importData"));
  tools->addWidget(import_);
  add_ = new KitButton(
      button_looks::pill(), QStringLiteral("Add Filed"), Icon::add,
      [this] { addCategoryFieldDialog(); }, this);
  add_->setObjectName(QStringLiteral("addField"));
  tools->addWidget(add_);
  column->addLayout(tools);

  column->addWidget(
      CategoryListRow::headerRow({QStringLiteral("Name"), QStringLiteral("Date Created"),
                                  QStringLiteral("Registration Date"), QStringLiteral("Action")},
                                 this));

  body_ = category_page_parts::body(QStringLiteral("Opps, No Fields Found"),
                                    QStringLiteral("Please click on add button to add new Field"),
                                    QStringLiteral("asstes/images/fields.jpg"), this);
  column->addWidget(body_.stack, 1);
  // fieldReply_ is still empty at this point, so the first build shows the spinner.
  rebuild();
  // Started together; none waits for another.
  listDiseases();
  listPatientOfCategory();
  initDownloadsDirectoryState();
}

DesktopManageFields::~DesktopManageFields() = default;

void DesktopManageFields::rebuild() {
  // Old cards are cleared on every path, so the spinner and empty views never sit on top of stale
  // rows.
  category_page_parts::clearRows(body_);
  if (!fieldReply_) {
    body_.stack->setCurrentWidget(body_.loading);
    return;
  }
  if (fields_.isEmpty()) {
    body_.stack->setCurrentWidget(body_.empty);
    return;
  }
  int at = 0;
  // Each card holds its own copy of the field, so its edit and delete callbacks still work after
  // fields_ changes. Tapping the card itself does nothing. Cards go in at increasing positions
  // from the top, so they keep the order of fields_.
  for (const CategoryField& field : fields_) {
    auto* card = new DesktopCategoryFieldCard(
        field, [] {}, [this, field] { addCategoryFieldDialog(field); },
        [this, field] {
          // A field without an id is sent to the delete dialog as id 0.
          deleteCategoryFieldDialog(field.id.value_or(0), field.title.value_or(QString()));
        },
        body_.list);
    body_.rows->insertWidget(at++, card);
  }
  // Index 2 is the list page; bodyState reports any page that is neither loading nor empty as
  // "list".
  body_.stack->setCurrentIndex(2);
}

QCoro::Task<void> DesktopManageFields::listDiseases() {
  // Clearing the reply first puts the page back on the spinner, and search does nothing until the
  // next reply arrives.
  fieldReply_.reset();
  fields_.clear();
  rebuild();
  // Nothing comes back from the await; the fields reach the page only through takeFields.
  co_await catalog_.loadFields(category_.id);
}

void DesktopManageFields::takeFields() {
  const Listing<ListCategoryFieldResponse>& listing = catalog_.fields();
  // Every changed signal from the catalog lands here. takeNew, given shownLoad_, decides whether
  // there is an outcome that has not been shown yet.
  if (!listing.takeNew(shownLoad_)) return;
  // A load that failed leaves the spinner; nothing is shown.
  if (!listing.reply) return;
  // Only this copy is sorted. fieldReply_ keeps the reply's order, which is the order search uses.
  QList<CategoryField> sorted = listing.reply->data;
  sortNewestFirst(sorted);
  fieldReply_ = listing.reply;
  fields_ = std::move(sorted);
  rebuild();
  emit loaded();
}

void DesktopManageFields::search(const QString& text) {
  if (!fieldReply_) return;  // nothing to search before the first reply
  // This matches against the unsorted reply, so search results follow the reply's order, not
  // newest first.
  fields_ = matching(fieldReply_->data, text);
  rebuild();
}

QCoro::Task<void> DesktopManageFields::listPatientOfCategory() {
  // The page can be destroyed while the records call is pending, so after the await only self is
  // used, and only after checking it.
  QPointer<DesktopManageFields> self(this);
  std::optional<ListPatientsResponse> reply;
  try {
    reply = co_await AppStores::instance().get<RecordsStore>().recordsOfCategory(category_.id);
  } catch (const std::exception& e) {
    // No patients: an export then says why it cannot run.
    log(lcUi(), QStringLiteral("listPatientOfCategory failed: ") + describeFailure(e));
  }
  // After a failure categoryPatients_ keeps its old value and patientsLoaded is not emitted.
  if (!self || !reply) co_return;
  self->categoryPatients_ = std::move(reply);
  emit self->patientsLoaded();
}

void DesktopManageFields::initDownloadsDirectoryState() {
  downloadsDirectory_ = category_export::downloadsDirectory();
}

QCoro::Task<void> DesktopManageFields::importIntoExcel() {
  QPointer<DesktopManageFields> self(this);
  // The toast goes over the navigator even when the page has gone meanwhile.
  QPointer<QWidget> context(ui::Navigator::of(this));
  if (!context) context = this;
  // Everything the export needs is copied into locals before the await, so nothing on the page is
  // read once it resumes.
  std::optional<QString> downloads = downloadsDirectory_;
  QString title = category_.title.value_or(QString());
  std::optional<ListPatientsResponse> patients = categoryPatients_;
  const category_export::Outcome outcome = co_await category_export::exportPatients(
      std::move(downloads), std::move(title), std::move(patients));
  if (outcome.written)
    log(lcUi(), QStringLiteral("File saved: ") + outcome.path);
  else
    log(lcUi(), QStringLiteral("Export failed: ") + outcome.error);
  if (context) {
    // The file is named: a second export goes beside the first under a new
    // name.
    if (outcome.written)
      messages::toast(
          context, QStringLiteral("File saved in Downloads: ") + QFileInfo(outcome.path).fileName(),
          messages::ToastKind::success);
    else
      messages::toast(context, outcome.error,
                      outcome.empty ? messages::ToastKind::info : messages::ToastKind::error);
  }
  if (self) emit self->exportEnded(outcome.written);
}

QCoro::Task<void> DesktopManageFields::addCategoryFieldDialog(std::optional<CategoryField> data) {
  QPointer<DesktopManageFields> self(this);
  // This waits for the dialog to close in any way, including a cancel, so the reload runs after
  // every close.
  co_await AddCategoryFieldPopUp::open(this, std::move(data));
  if (self) self->listDiseases();
}

QCoro::Task<void> DesktopManageFields::deleteCategoryFieldDialog(qint64 id, QString title) {
  QPointer<DesktopManageFields> self(this);
  // The field list reloads whether or not the delete was confirmed.
  co_await confirmCatalogDelete(this, CatalogItem::categoryField, id, std::move(title));
  if (self) self->listDiseases();
}

QString DesktopManageFields::bodyState() const {
  if (body_.stack->currentWidget() == body_.loading) return QStringLiteral("loading");
  if (body_.stack->currentWidget() == body_.empty) return QStringLiteral("empty");
  return QStringLiteral("list");
}

QList<DesktopCategoryFieldCard*> DesktopManageFields::cards() const {
  QList<DesktopCategoryFieldCard*> found;
  for (int i = 0; i < body_.rows->count(); ++i)
    if (auto* card = qobject_cast<DesktopCategoryFieldCard*>(body_.rows->itemAt(i)->widget()))
      found.append(card);
  return found;
}

void DesktopManageFields::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Paints the page background colour over the whole widget on every paint.
  p.fillRect(rect(), palette::pageBackground);
}

}  // namespace vexo
