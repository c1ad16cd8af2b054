#include "view/categories/desktop_manage_category.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/drive_provider.h"
#include "controller/main_page.h"
#include "controls/custom_button.h"
#include "controls/load_failure_view.h"
#include "controls/look/palette.h"
#include "model/json.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/catalog_delete.h"
#include "view/categories/desktop_add_category.h"
#include "view/categories/desktop_category_card.h"

namespace vexo {

namespace {

qint64 doctorId() {
  return SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId)).value_or(0);
}

}  // namespace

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
  const QString needle = text.toLower();
  QList<CategoryData> found;
  for (const CategoryData& c : source)
    if (c.title.value_or(QString()).toLower().contains(needle)) found.append(c);
  return found;
}

DesktopManageCategory::DesktopManageCategory(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DesktopManageCategory"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* tools = new QHBoxLayout;
  tools->setSpacing(16);
  tools->addWidget(
      category_page_parts::searchField(QStringLiteral("categorySearch"),
                                       QStringLiteral("Search Category"), &_searchController, this),
      1);
  connect(_searchController, &QLineEdit::textChanged, this,
          [this](const QString& value) { search(value); });
  add_ = new UploadButton(
      QStringLiteral("Add Category"), Icon::add, [this] { desktopAddCategoryDialog(); }, this);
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
  rebuild();
  listCategory();
}

DesktopManageCategory::~DesktopManageCategory() = default;

void DesktopManageCategory::rebuild() {
  category_page_parts::clearRows(body_);
  if (_failure) {
    body_.failure->setText(*_failure);
    body_.stack->setCurrentWidget(body_.failure);
    return;
  }
  if (!_categoryReply) {
    body_.stack->setCurrentWidget(body_.loading);
    return;
  }
  if (_categories.isEmpty()) {
    body_.stack->setCurrentWidget(body_.empty);
    return;
  }
  int at = 0;
  for (const CategoryData& category : _categories) {
    auto* card = new DesktopCategoryCard(
        category,
        [category] {
          DriveProvider& drive = AppStores::instance().get<DriveProvider>();
          drive.updateCategoryData(category);
          drive.updatePage(main_page::numberOf(MainPage::categoryFields));
        },
        [this, category] { desktopAddCategoryDialog(category); },
        [this, category] {
          deleteCategoryDialog(category.id.value_or(0), category.title.value_or(QString()));
        },
        body_.list);
    body_.rows->insertWidget(at++, card);
  }
  body_.stack->setCurrentIndex(2);
}

QCoro::Task<void> DesktopManageCategory::listCategory() {
  QPointer<DesktopManageCategory> self(this);
  const quint64 generation = ++loadGeneration_;
  _categoryReply.reset();
  _categories.clear();
  _failure.reset();
  rebuild();

  NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
  if (!repository.manager()) co_return;  // no backend client in this process
  ListCategoryRequestBody request;
  request.doctorId = doctorId();
  std::optional<ListCategoryResponseBody> reply;
  QString failure;
  try {
    reply = co_await repository.listCategoryAPI(request);
  } catch (const std::exception& e) {
    failure = describeFailure(e);
    log(QStringLiteral("listCategory failed: ") + failure);
  }
  // Only the newest load shows its outcome.
  if (!self || generation != self->loadGeneration_) co_return;
  if (!reply) {
    self->_failure = QStringLiteral("Could not load categories: ") + failure;
    self->rebuild();
    co_return;
  }
  log(QStringLiteral("Response: ") + QString::fromUtf8(json::write(reply->toJson())));
  QList<CategoryData> sorted = reply->data;
  sortNewestFirst(sorted);
  self->_categoryReply = std::move(reply);
  self->_categories = std::move(sorted);
  self->rebuild();
  emit self->loaded();
}

void DesktopManageCategory::search(const QString& text) {
  if (!_categoryReply) return;  // nothing to search before the first reply
  _categories = matching(_categoryReply->data, text);
  rebuild();
}

QCoro::Task<void> DesktopManageCategory::desktopAddCategoryDialog(
    std::optional<CategoryData> category) {
  QPointer<DesktopManageCategory> self(this);
  co_await DesktopAddCategory::open(this, std::move(category));
  if (self) self->listCategory();
}

QCoro::Task<void> DesktopManageCategory::deleteCategoryDialog(qint64 id, QString title) {
  QPointer<DesktopManageCategory> self(this);
  co_await confirmCatalogDelete(this, CatalogItem::category, id, std::move(title));
  if (self) self->listCategory();
}

QString DesktopManageCategory::bodyState() const {
  if (body_.stack->currentWidget() == body_.loading) return QStringLiteral("loading");
  if (body_.stack->currentWidget() == body_.empty) return QStringLiteral("empty");
  if (body_.stack->currentWidget() == body_.failure) return QStringLiteral("failure");
  return QStringLiteral("list");
}

QAbstractButton* DesktopManageCategory::retryButton() const { return body_.failure->retryButton(); }

QList<DesktopCategoryCard*> DesktopManageCategory::cards() const {
  QList<DesktopCategoryCard*> found;
  for (int i = 0; i < body_.rows->count(); ++i)
    if (auto* card = qobject_cast<DesktopCategoryCard*>(body_.rows->itemAt(i)->widget()))
      found.append(card);
  return found;
}

void DesktopManageCategory::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::pageBackground);
}

}  // namespace vexo
