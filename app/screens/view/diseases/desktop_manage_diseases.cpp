/*
 * Builds the diseases library page: a dark hero band with the back button and the total, a toolbar
 * with the search box and the add button, and a table card whose body is a stacked widget. That
 * body switches between a spinner, an empty-state block and a scrolling list of row cards. The
 * constructor connects CatalogStore::changed to takeDiseases before listDiseases clears the state
 * and starts the load. takeDiseases stores the reply and a sorted copy of its diseases. search
 * filters that reply into diseases_, and each dialog reloads through listDiseases once it closes.
 * rebuild re-derives every label, the clear button and the body from diseaseReply_, diseases_ and
 * the box's text, so every change of state ends with a call to it.
 */
#include "view/diseases/desktop_manage_diseases.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/catalog_store.h"
#include "controller/drive_provider.h"
#include "controller/page_state.h"
#include "controls/button_looks.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/rounded_panel.h"
#include "controls/spinner.h"
#include "utils/app_stores.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/catalog_delete.h"
#include "view/diseases/desktop_add_diseases.h"
#include "view/diseases/desktop_diseases_card.h"

namespace vexo {
namespace {

// The column shares of the table: name, created, updated, actions.
constexpr int kShares[] = {4, 2, 2, 2};
// Left and right padding of the column-label row.
constexpr int kRowPaddingX = 16;
// Spacing between the column labels.
constexpr int kColumnGap = 12;

// Makes a label that shows its text literally, because of PlainText, so a title holding markup is
// not rendered. It has a transparent background so it sits on whatever panel holds it.
// palette::sheet fills the "@1" slot with the given colour.
QLabel* text(const QString& value, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(
      palette::sheet(QStringLiteral("color: @1; background: transparent;"), {color}));
  return label;
}

// The dark band at the top of the page.
class HeroBand : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Fills the band with a diagonal gradient, from richBlack at the top-left corner to richBlack1
  // at the bottom-right, clipped to 20 px rounded corners; antialiasing keeps those corners
  // smooth.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(rect().topLeft(), rect().bottomRight());
    fill.setColorAt(0, palette::richBlack);
    fill.setColorAt(1, palette::richBlack1);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(shape, fill);
  }
};

// One column label of the table's header, in capitals.
QWidget* headerLabel(const QString& label, bool alignEnd, QWidget* parent) {
  // With an Ignored horizontal policy, the label's own width does not count, so the stretch factor
  // from kShares alone sets the cell's share of the row.
  auto* cell = new QWidget(parent);
  cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* shown = text(label.toUpper(), text_styles::columnHeading(), palette::slate500, cell);
  shown->setObjectName(QStringLiteral("headerLabel"));
  // A stretch before the label pushes it to the right edge; this is used for the "Actions" column.
  // Otherwise the stretch goes after the label and it sits at the left.
  if (alignEnd) row->addStretch(1);
  row->addWidget(shown);
  if (!alignEnd) row->addStretch(1);
  return cell;
}

// The dark filled button of the toolbar. Its height of 48 matches the search box's fixed height,
// so the two line up in the row.
QPushButton* filledButton(const QString& label, Icon icon, QWidget* parent) {
  auto* button = new QPushButton(icons::icon(icon, palette::white, 18), label, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(48);
  button->setIconSize(QSize(18, 18));
  button->setFont(text_styles::strongLabel());
  button->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @white; background: @richBlack; border: none; border-radius: 12px;"
      " padding: 0 20px; }"
      "QPushButton:hover { background: @richBlackHover; }")));
  return button;
}

}  // namespace

// ---- Rules --------------------------------------------------------------------

void DesktopManageDiseases::sortNewestFirst(QList<Disease>& diseases) {
  // stable_sort keeps the incoming order among diseases the comparator finds equal, such as two
  // undated ones or two with the same timestamp and microsecond. When the QDateTime values are
  // equal, the larger microsecond() goes first, so 500 sorts before 200.
  std::stable_sort(diseases.begin(), diseases.end(), [](const Disease& a, const Disease& b) {
    // Undated counts as the first day of the year 0: after every dated one.
    if (!a.createdAt || !b.createdAt) return a.createdAt.has_value() && !b.createdAt.has_value();
    const QDateTime& x = a.createdAt->toQDateTime();
    const QDateTime& y = b.createdAt->toQDateTime();
    if (x != y) return x > y;
    return a.createdAt->microsecond() > b.createdAt->microsecond();
  });
}

QList<Disease> DesktopManageDiseases::matching(const QList<Disease>& source, const QString& query) {
  // Trimming and lower-casing make "  Flu " search for "flu", which matches "Influenza". An
  // untitled disease is searched as empty text, so any non-empty needle skips it.
  const QString needle = query.trimmed().toLower();
  QList<Disease> found;
  for (const Disease& d : source)
    if (d.title.value_or(QString()).toLower().contains(needle)) found.append(d);
  // The result is sorted again, so a filtered list keeps the same newest-first order as the full
  // one.
  sortNewestFirst(found);
  return found;
}

// ---- The page -----------------------------------------------------------------

DesktopManageDiseases::DesktopManageDiseases(QWidget* parent)
    : QWidget(parent),
      drive_(AppStores::instance().get<DriveProvider>()),
      catalog_(AppStores::instance().get<CatalogStore>()) {
  setObjectName(QStringLiteral("DesktopManageDiseases"));
  // Connected before the first load starts, so the reply's changed signal reaches takeDiseases.
  connect(&catalog_, &CatalogStore::changed, this, &DesktopManageDiseases::takeDiseases);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(20);
  column->addWidget(_buildHero());
  column->addWidget(_buildToolbar());
  column->addWidget(_buildTable(), 1);
  // Shows the initial state, with the spinner and a total of "0", before the load begins.
  rebuild();
  listDiseases();
}

DesktopManageDiseases::~DesktopManageDiseases() = default;

QWidget* DesktopManageDiseases::_buildHero() {
  auto* hero = new HeroBand(this);
  hero->setObjectName(QStringLiteral("diseasesHero"));
  auto* row = new QHBoxLayout(hero);
  row->setContentsMargins(24, 22, 24, 22);
  row->setSpacing(16);

  // The round back button in the hero band. The two looks passed to iconTile share white ink and
  // differ only in the fill.
  back_ = new KitButton(
      button_looks::iconTile(
          36, 10, 18,
          {.fill = palette::whiteGlass, .border = palette::whiteFaint, .ink = palette::white},
          {.fill = palette::whiteSoft, .border = palette::whiteFaint, .ink = palette::white}),
      QString(), Icon::arrowBackCached,
      [] {
        // Goes back to whatever page PageState recorded as previous; this page keeps no record of
        // it.
        PageState& pages = PageState::shared();
        pages.setPage(pages.previousNumber());
      },
      hero);
  back_->setObjectName(QStringLiteral("heroBackButton"));
  back_->setToolTip(QStringLiteral("Back"));
  row->addWidget(back_, 0, Qt::AlignVCenter);

  // A 52 x 52 glass tile with the 28 px medication icon centred in it.
  auto* tile = new RoundedPanel(14, palette::whiteGlass, palette::whiteFaint, hero);
  tile->setFixedSize(52, 52);
  auto* tileLayout = new QHBoxLayout(tile);
  tileLayout->setContentsMargins(0, 0, 0, 0);
  tileLayout->addWidget(new IconView(Icon::medication, 28, palette::white, tile), 0,
                        Qt::AlignCenter);
  row->addWidget(tile, 0, Qt::AlignVCenter);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  QLabel* title =
      text(QStringLiteral("Manage diseases"), text_styles::heroTitle(), palette::white, hero);
  title->setObjectName(QStringLiteral("heroTitle"));
  titles->addWidget(title);
  QLabel* subtitle = text(
      QStringLiteral("Create, review, and update your disease library in one clean workspace."),
      text_styles::fieldText(), palette::whiteDim, hero);
  subtitle->setWordWrap(true);
  titles->addWidget(subtitle);
  row->addLayout(titles, 1);

  // The totals panel on the right of the band; rebuild writes the count into total_.
  auto* totals = new RoundedPanel(14, palette::whiteGlass, palette::whiteFaint, hero);
  auto* totalsColumn = new QVBoxLayout(totals);
  totalsColumn->setContentsMargins(18, 10, 18, 10);
  totalsColumn->setSpacing(2);
  totalsColumn->addWidget(text(QStringLiteral("Total entries"), text_styles::detailStrong(),
                               palette::whiteDim, totals));
  total_ = text(QStringLiteral("0"), text_styles::heroTitle(), palette::white, totals);
  total_->setObjectName(QStringLiteral("totalEntries"));
  totalsColumn->addWidget(total_);
  row->addWidget(totals, 0, Qt::AlignVCenter);
  return hero;
}

QWidget* DesktopManageDiseases::_buildToolbar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);

  auto* box = new RoundedPanel(12, palette::white, palette::slate200, bar);
  box->setFixedHeight(48);
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(14, 0, 8, 0);
  boxRow->setSpacing(10);
  boxRow->addWidget(new IconView(Icon::search, 20, palette::slate400, box));
  // Each textChanged runs search, so the list filters on every keystroke. clear() also emits
  // textChanged.
  searchController_ = new QLineEdit(box);
  searchController_->setObjectName(QStringLiteral("diseaseSearchBox"));
  searchController_->setPlaceholderText(QStringLiteral("Search diseases by name"));
  searchController_->setFrame(false);
  searchController_->setFont(text_styles::searchText());
  searchController_->setStyleSheet(
      palette::sheet(QStringLiteral("QLineEdit { background: transparent; color: @slate900; }")));
  // The style sheet sets only the typed text colour, so the placeholder colour is set through the
  // palette.
  QPalette searchPalette = searchController_->palette();
  searchPalette.setColor(QPalette::PlaceholderText, palette::slate400);
  searchController_->setPalette(searchPalette);
  connect(searchController_, &QLineEdit::textChanged, this,
          [this](const QString& value) { search(value); });
  boxRow->addWidget(searchController_, 1);
  // The clear button; rebuild shows it only while the box holds text.
  clear_ = new QToolButton(box);
  clear_->setObjectName(QStringLiteral("clearSearch"));
  clear_->setToolTip(QStringLiteral("Clear search"));
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setIcon(icons::icon(Icon::close, palette::slate500, 18));
  clear_->setIconSize(QSize(18, 18));
  clear_->setFixedSize(32, 32);
  clear_->setAutoRaise(true);
  clear_->setStyleSheet(palette::sheet(
      QStringLiteral("QToolButton { border: none; border-radius: 8px; background: transparent; }"
                     "QToolButton:hover { background: @slate100; }")));
  // Clearing emits textChanged. That runs search with an empty text, which restores the whole
  // list, and its rebuild hides this button.
  connect(clear_, &QToolButton::clicked, this, [this] { searchController_->clear(); });
  boxRow->addWidget(clear_);
  row->addWidget(box, 1);

  QPushButton* add = filledButton(QStringLiteral("Add Disease"), Icon::add, bar);
  add->setObjectName(QStringLiteral("addDisease"));
  // Opens the add dialog without a disease; the returned task is not kept.
  connect(add, &QPushButton::clicked, this, [this] { desktopAddDiseasesDialog(); });
  add_ = add;
  row->addWidget(add);
  return bar;
}

QWidget* DesktopManageDiseases::_buildTable() {
  auto* card = new RoundedPanel(18, palette::white, palette::slate200, this);
  card->setObjectName(QStringLiteral("diseaseTable"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 18, 20, 18);
  column->setSpacing(14);

  // The title row with its count chip, then the column labels.
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(10);
  titleRow->addWidget(
      text(QStringLiteral("Disease library"), text_styles::cardTitle(), palette::slate900, card));
  auto* chip = new RoundedPanel(11, palette::slate100, palette::slate200, card);
  auto* chipRow = new QHBoxLayout(chip);
  chipRow->setContentsMargins(10, 3, 10, 3);
  chip_ = text(QStringLiteral("0 items"), text_styles::badgeLabel(), palette::slate600, chip);
  chip_->setObjectName(QStringLiteral("itemsChip"));
  chipRow->addWidget(chip_);
  titleRow->addWidget(chip, 0, Qt::AlignVCenter);
  titleRow->addStretch(1);
  column->addLayout(titleRow);

  // The column-label strip, with the same padding and gap constants as the rest of the table.
  auto* labels = new RoundedPanel(10, palette::slate50, palette::slate200, card);
  auto* labelRow = new QHBoxLayout(labels);
  labelRow->setContentsMargins(kRowPaddingX, 10, kRowPaddingX, 10);
  labelRow->setSpacing(kColumnGap);
  const QString names[] = {QStringLiteral("Name"), QStringLiteral("Created"),
                           QStringLiteral("Updated"), QStringLiteral("Actions")};
  // Pairs each label with its share. Out of the 10 units, Name gets 4, about 40% of the width, and
  // Created, Updated and Actions get 2 each. Only index 3, Actions, is right-aligned.
  for (int i = 0; i < 4; ++i)
    labelRow->addWidget(headerLabel(names[i], i == 3, labels), kShares[i]);
  column->addWidget(labels);

  _buildBody();
  column->addWidget(body_, 1);
  return card;
}

void DesktopManageDiseases::_buildBody() {
  // Page order matters: loading_ is index 0, empty_ is 1 and the scroll area is 2. rebuild selects
  // the list by index 2.
  body_ = new QStackedWidget(this);

  loading_ = new QWidget(body_);
  auto* loadingLayout = new QVBoxLayout(loading_);
  auto* spinner = new Spinner(32, palette::steelBlue, 3.0, loading_);
  spinner->setObjectName(QStringLiteral("diseasesSpinner"));
  loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  body_->addWidget(loading_);

  empty_ = new QWidget(body_);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setSpacing(10);
  emptyColumn->addStretch(1);
  auto* mark = new RoundedPanel(28, palette::slate100, palette::slate200, empty_);
  mark->setFixedSize(56, 56);
  auto* markLayout = new QHBoxLayout(mark);
  markLayout->setContentsMargins(0, 0, 0, 0);
  markLayout->addWidget(new IconView(Icon::searchOff, 26, palette::slate400, mark), 0,
                        Qt::AlignCenter);
  emptyColumn->addWidget(mark, 0, Qt::AlignHCenter);
  emptyTitle_ = text({}, text_styles::cardTitle(), palette::slate900, empty_);
  emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
  emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
  emptyText_ = text({}, text_styles::fieldText(), palette::slate500, empty_);
  emptyText_->setObjectName(QStringLiteral("emptyText"));
  emptyColumn->addWidget(emptyText_, 0, Qt::AlignHCenter);
  auto* emptyButton = new QPushButton(empty_);
  emptyButton->setObjectName(QStringLiteral("emptyButton"));
  emptyButton->setCursor(Qt::PointingHandCursor);
  emptyButton->setFixedHeight(40);
  emptyButton->setFont(text_styles::emphasis());
  emptyButton->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @richBlack; background: @white; border: 1px solid @slate300;"
      " border-radius: 10px; padding: 0 18px; }"
      "QPushButton:hover { background: @slate50; }")));
  // One button does two jobs, read from the box at click time. With no search text it adds a
  // disease, otherwise it clears the search. This matches the label rebuild gives it.
  connect(emptyButton, &QPushButton::clicked, this, [this] {
    if (searchController_->text().isEmpty())
      desktopAddDiseasesDialog();
    else
      searchController_->clear();  // runs the search with an empty text
  });
  emptyButton_ = emptyButton;
  emptyColumn->addSpacing(6);
  emptyColumn->addWidget(emptyButton, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  body_->addWidget(empty_);

  auto* scroll = new QScrollArea(body_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(palette::sheet(QStringLiteral(
      "QScrollArea { background: transparent; }"
      "QScrollBar:vertical { width: 8px; background: transparent; margin: 0 0 0 2px; }"
      "QScrollBar::handle:vertical { background: @slate300; border-radius: 3px; min-height: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")));
  // The scrolling list; rows_ always ends with a stretch item, and the cards go in above it.
  list_ = new QWidget(scroll);
  list_->setObjectName(QStringLiteral("diseaseRows"));
  list_->setStyleSheet(QStringLiteral("#diseaseRows { background: transparent; }"));
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(8);
  // This trailing stretch keeps the cards packed at the top. rebuild's clearing loop stops at one
  // item so that it survives.
  rows_->addStretch(1);
  scroll->setWidget(list_);
  // With no auto-filled viewport, the white table card shows through behind the rows.
  scroll->viewport()->setAutoFillBackground(false);
  body_->addWidget(scroll);
}

void DesktopManageDiseases::rebuild() {
  // The total counts the whole reply, 0 before one arrives. The chip counts only diseases_, the
  // list shown after filtering. With 12 diseases and a search matching 3, the total reads "12" and
  // the chip reads whatever count_text::of gives for 3.
  total_->setText(QString::number(diseaseReply_ ? diseaseReply_->data.size() : 0));
  chip_->setText(count_text::of(diseases_.size(), QStringLiteral("item"), QStringLiteral("items")));
  clear_->setVisible(!searchController_->text().isEmpty());

  // The rows are made afresh from the list shown.
  while (rows_->count() > 1) {
    QLayoutItem* item = rows_->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }

  // No reply means a load is pending or has failed, and both show the spinner.
  if (!diseaseReply_) {
    body_->setCurrentWidget(loading_);
    return;
  }
  if (diseases_.isEmpty()) {
    // An empty list means either an empty library or a search with no match; the box's text tells
    // the two apart and picks the wording.
    const bool searching = !searchController_->text().isEmpty();
    emptyTitle_->setText(searching ? QStringLiteral("No diseases match your search")
                                   : QStringLiteral("No diseases added yet"));
    emptyText_->setText(
        searching
            ? QStringLiteral("Try another keyword or clear the search to see all records.")
            : QStringLiteral("Start building your disease library by adding your first item."));
    emptyButton_->setText(searching ? QStringLiteral("Clear search")
                                    : QStringLiteral("Add disease"));
    body_->setCurrentWidget(empty_);
    return;
  }
  // Inserting at positions 0, 1, 2, … keeps the cards in diseases_ order and above the stretch. A
  // tap on the row does nothing here. Edit and delete each capture their own copy of the disease.
  int at = 0;
  for (const Disease& disease : diseases_) {
    auto* card = new DesktopDiseasesCard(
        disease, [] {}, [this, disease] { desktopAddDiseasesDialog(disease); },
        [this, disease] { deleteDiseaseDialog(disease); }, list_);
    rows_->insertWidget(at++, card);
  }
  // Index 2 is the scroll area holding the rows.
  body_->setCurrentIndex(2);
}

// Clears the reply and the list first, so rebuild shows the spinner and a total of 0. The result
// arrives through CatalogStore::changed into takeDiseases, not through this task.
QCoro::Task<void> DesktopManageDiseases::listDiseases() {
  diseaseReply_.reset();
  diseases_.clear();
  rebuild();
  co_await catalog_.loadDiseases();
}

// Runs on every changed signal from the store.
void DesktopManageDiseases::takeDiseases() {
  const Listing<ListDiseasesResponse>& listing = catalog_.diseases();
  // Returns at once unless listing.takeNew, given shownLoad_, reports a listing to show.
  if (!listing.takeNew(shownLoad_)) return;
  // A load that failed leaves the spinner; nothing is shown.
  if (!listing.reply) return;
  // The sort works on a copy, so diseaseReply_ keeps the order the store gave. search later
  // filters that stored data and sorts it again through matching.
  QList<Disease> sorted = listing.reply->data;
  sortNewestFirst(sorted);
  diseaseReply_ = listing.reply;
  diseases_ = std::move(sorted);
  rebuild();
  // Emitted only after a successful reply has been shown.
  emit loaded();
}

void DesktopManageDiseases::search(const QString& value) {
  // Before the first reply it filters an empty list. diseases_ stays empty, and rebuild keeps the
  // spinner because there is still no reply.
  diseases_ = matching(diseaseReply_ ? diseaseReply_->data : QList<Disease>(), value);
  rebuild();
}

QCoro::Task<void> DesktopManageDiseases::desktopAddDiseasesDialog(std::optional<Disease> disease) {
  // The page may be destroyed while the dialog is open. The QPointer becomes null then, and the
  // reload is skipped.
  QPointer<DesktopManageDiseases> self(this);
  co_await DesktopAddDiseases::open(this, std::move(disease));
  // The dialog's outcome is not checked, so the page reloads after a save and after a cancel
  // alike.
  if (self) self->listDiseases();
}

QCoro::Task<void> DesktopManageDiseases::deleteDiseaseDialog(Disease disease) {
  QPointer<DesktopManageDiseases> self(this);
  // A disease without an id is passed as 0, and one without a title as an empty string.
  co_await confirmCatalogDelete(this, CatalogItem::disease, disease.id.value_or(0),
                                disease.title.value_or(QString()));
  // Same guard as the add dialog: reload only if the page still exists.
  if (self) self->listDiseases();
}

QString DesktopManageDiseases::totalEntriesText() const { return total_->text(); }
QString DesktopManageDiseases::itemsChipText() const { return chip_->text(); }

// Anything other than the spinner and the empty block counts as "list".
QString DesktopManageDiseases::bodyState() const {
  if (body_->currentWidget() == loading_) return QStringLiteral("loading");
  if (body_->currentWidget() == empty_) return QStringLiteral("empty");
  return QStringLiteral("list");
}

QStringList DesktopManageDiseases::emptyTexts() const {
  return {emptyTitle_->text(), emptyText_->text(), emptyButton_->text()};
}

QAbstractButton* DesktopManageDiseases::emptyButton() const { return emptyButton_; }
QAbstractButton* DesktopManageDiseases::addButton() const { return add_; }
QAbstractButton* DesktopManageDiseases::backButton() const { return back_; }

// The trailing stretch has no widget, so qobject_cast gives null and it is skipped. Cards taken
// out by rebuild are no longer in rows_.
QList<DesktopDiseasesCard*> DesktopManageDiseases::cards() const {
  QList<DesktopDiseasesCard*> found;
  for (int i = 0; i < rows_->count(); ++i)
    if (auto* card = qobject_cast<DesktopDiseasesCard*>(rows_->itemAt(i)->widget()))
      found.append(card);
  return found;
}

// Paints the page background colour behind all the panels.
void DesktopManageDiseases::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::pageBackground);
}

}  // namespace vexo
