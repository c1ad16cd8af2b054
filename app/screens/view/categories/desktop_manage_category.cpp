/*
 * Categories page: a search field and an add button, the column header, then a body showing
 * loading, empty, failure or the rows. listCategory clears the page state and asks the store to
 * load. The store's changed signal runs takeCategories, which keeps the reply and a newest-first
 * copy. rebuild redraws the body from categoryReply_, categories_ and failure_. Searching filters
 * the kept reply without a new request. Every add, edit or delete dialog reloads the list when it
 * closes, whatever its outcome, provided the page still exists.
 */
#include "view/categories/desktop_manage_category.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/catalog_store.h"
#include "controller/main_page.h"
#include "controller/page_state.h"
#include "controls/button_looks.h"
#include "controls/load_failure_view.h"
#include "controls/look/palette.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/catalog_delete.h"
#include "view/categories/desktop_add_category.h"
#include "view/categories/desktop_category_card.h"

namespace vexo {

// Newest first by creation time; equal QDateTimes, which hold only milliseconds, are ordered by
// the microsecond part. For example, at the same millisecond, microsecond 900 comes before 250.
// Ties in both keep the reply's order because the sort is stable.
void DesktopManageCategory::sortNewestFirst(QList<CategoryData>& categories) {
  std::stable_sort(categories.begin(), categories.end(),
                   [](const CategoryData& a, const CategoryData& b) {
                     const QDateTime& x = a.createdAt.toQDateTime();
                     const QDateTime& y = b.createdAt.toQDateTime();
                     if (x != y) return x > y;
                     return a.createdAt.microsecond() > b.createdAt.microsecond();
                   });
}

QList<CategoryData> DesktopManageCategory::matching(const QList<CategoryData>& source,
                                                    const QString& text) {
  // Case-insensitive substring match; an empty text matches every category, so clearing the search
  // shows the whole reply again.
  const QString needle = text.toLower();
  QList<CategoryData> found;
  for (const CategoryData& c : source)
    if (c.title.value_or(QString()).toLower().contains(needle)) found.append(c);
  return found;
}

DesktopManageCategory::DesktopManageCategory(QWidget* parent)
    : QWidget(parent), catalog_(AppStores::instance().get<CatalogStore>()) {
  setObjectName(QStringLiteral("DesktopManageCategory"));
  // Connected before the constructor's first load, so the reply to that request reaches
  // takeCategories.
  connect(&catalog_, &CatalogStore::changed, this, &DesktopManageCategory::takeCategories);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* tools = new QHBoxLayout;
  tools->setSpacing(16);
  tools->addWidget(
      category_page_parts::searchField(QStringLiteral("categorySearch"),
                                       QStringLiteral("Search Category"), &searchController_, this),
      1);
  connect(searchController_, &QLineEdit::textChanged, this,
          [this](const QString& value) { search(value); });
  add_ = new KitButton(
      button_looks::pill(), QStringLiteral("Add Category"), Icon::add,
      [this] { desktopAddCategoryDialog(); }, this);
  add_->setObjectName(QStringLiteral("addCategory"));
  tools->addWidget(add_);
  column->addLayout(tools);

  column->addWidget(
      CategoryListRow::headerRow({QStringLiteral("Name"), QStringLiteral("Date Created"),
                                  QStringLiteral("Last Modified"), QStringLiteral("Action")},
                                 this));

  body_ =
      category_page_parts::body(QStringLiteral("Opps, No Category Found"),
                                QStringLiteral("Please click on add button to add new Category"),
                                QStringLiteral("asstes/images/category.jpg"), this,
                                [self = QPointer<DesktopManageCategory>(this)] {
                                  if (self) self->listCategory();
                                });
  column->addWidget(body_.stack, 1);
  // With no reply yet, this first rebuild shows the spinner.
  rebuild();
  listCategory();
}

DesktopManageCategory::~DesktopManageCategory() = default;

void DesktopManageCategory::rebuild() {
  // Rows are dropped on every rebuild and made again from categories_.
  category_page_parts::clearRows(body_);
  // Checked in this order: a failure wins over loading, and loading wins over an empty list.
  if (failure_) {
    body_.failure->setText(*failure_);
    body_.stack->setCurrentWidget(body_.failure);
    return;
  }
  if (!categoryReply_) {
    body_.stack->setCurrentWidget(body_.loading);
    return;
  }
  if (categories_.isEmpty()) {
    body_.stack->setCurrentWidget(body_.empty);
    return;
  }
  int at = 0;
  for (const CategoryData& category : categories_) {
    auto* card = new DesktopCategoryCard(
        category,
        [this, category] {
          // Stored before the fields page is opened, so the selection is already set when it
          // shows.
          catalog_.selectCategory(category);
          PageState::shared().open(MainPage::categoryFields);
        },
        [this, category] { desktopAddCategoryDialog(category); },
        [this, category] {
          // A category without an id is deleted as id 0, and one without a title is named by an
          // empty string.
          deleteCategoryDialog(category.id.value_or(0), category.title.value_or(QString()));
        },
        body_.list);
    // Inserted in order, ahead of the list's trailing stretch.
    body_.rows->insertWidget(at++, card);
  }
  // Index 2 is the scrolling list in body's page order.
  body_.stack->setCurrentIndex(2);
}

QCoro::Task<void> DesktopManageCategory::listCategory() {
  // With all three cleared, rebuild shows the spinner until the store answers.
  categoryReply_.reset();
  categories_.clear();
  failure_.reset();
  rebuild();
  // The result arrives through the changed signal, not through this await.
  co_await catalog_.loadCategories();
}

void DesktopManageCategory::takeCategories() {
  const Listing<ListCategoryResponseBody>& listing = catalog_.categories();
  // Returns early for any listing that takeNew, given shownLoad_, does not report as new.
  if (!listing.takeNew(shownLoad_)) return;
  // With no reply the load failed: the failure page shows "Could not load categories: " followed
  // by the store's reason, or nothing after the colon when there is none.
  if (!listing.reply) {
    failure_ = QStringLiteral("Could not load categories: ") + listing.failure.value_or(QString());
    rebuild();
    return;
  }
  // Only the copy is sorted; categoryReply_ keeps the reply's own order, which search filters.
  QList<CategoryData> sorted = listing.reply->data;
  sortNewestFirst(sorted);
  categoryReply_ = listing.reply;
  categories_ = std::move(sorted);
  rebuild();
  // Emitted only for a load that brought a reply.
  emit loaded();
}

void DesktopManageCategory::search(const QString& text) {
  if (!categoryReply_) return;  // nothing to search before the first reply
  // Always filters the whole reply, so each keystroke starts from every category, not from the
  // last result.
  categories_ = matching(categoryReply_->data, text);
  rebuild();
}

QCoro::Task<void> DesktopManageCategory::desktopAddCategoryDialog(
    std::optional<CategoryData> category) {
  // Taken before awaiting, since the page may be destroyed while the dialog is open.
  QPointer<DesktopManageCategory> self(this);
  co_await DesktopAddCategory::open(this, std::move(category));
  // Reloads whether the dialog saved, failed or was cancelled.
  if (self) self->listCategory();
}

QCoro::Task<void> DesktopManageCategory::deleteCategoryDialog(qint64 id, QString title) {
  QPointer<DesktopManageCategory> self(this);
  co_await confirmCatalogDelete(this, CatalogItem::category, id, std::move(title));
  // Reloads after either outcome of the confirmation.
  if (self) self->listCategory();
}

QString DesktopManageCategory::bodyState() const {
  if (body_.stack->currentWidget() == body_.loading) return QStringLiteral("loading");
  if (body_.stack->currentWidget() == body_.empty) return QStringLiteral("empty");
  if (body_.stack->currentWidget() == body_.failure) return QStringLiteral("failure");
  // Any other page is the list.
  return QStringLiteral("list");
}

// body_ always has a failure view here because the constructor passes a retry.
QAbstractButton* DesktopManageCategory::retryButton() const { return body_.failure->retryButton(); }

QList<DesktopCategoryCard*> DesktopManageCategory::cards() const {
  QList<DesktopCategoryCard*> found;
  // Skips the trailing stretch, whose widget() is null; qobject_cast of null gives null.
  for (int i = 0; i < body_.rows->count(); ++i)
    if (auto* card = qobject_cast<DesktopCategoryCard*>(body_.rows->itemAt(i)->widget()))
      found.append(card);
  return found;
}

void DesktopManageCategory::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The page paints its own background across its whole area.
  p.fillRect(rect(), palette::pageBackground);
}

}  // namespace vexo
