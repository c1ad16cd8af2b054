/*
 * Lays out the home header by hand. The welcome title and user name sit at the left, and the
 * filter button, search field and Add New button are positioned in place() on every resize.
 * home_layout::isSingleRowHeader chooses between layouts. In one row, the controls sit
 * right-aligned beside the title. In two rows, Add New stays up by the title while filter and
 * search fill the second row. heightFor returns the height matching that choice. Clicks and search
 * text are re-emitted as the header's own signals.
 */
#include "view/home/home/home_header.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include "controls/home_layout.h"
#include "controls/home_style.h"
#include "controls/home_widgets.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

constexpr int kControlHeight = 44;
constexpr int kTitleHeight = 56;
constexpr int kNameMaxWidth = 240;
constexpr int kSearchWidth = 250;
constexpr int kGap = 12;

}  // namespace

HomeHeader::HomeHeader(QWidget* parent) : QWidget(parent) {
  welcome_ = home_widgets::label(QStringLiteral("Welcome back!"), text_styles::heroTitle(),
                                 palette::richBlack, this);
  welcome_->setObjectName(QStringLiteral("welcomeTitle"));
  name_ = home_widgets::label(QStringLiteral("User"), text_styles::searchText(),
                              palette::textSecondary, this);
  name_->setObjectName(QStringLiteral("welcomeName"));
  filter_ = new FilterButton(this);
  filter_->setObjectName(QStringLiteral("filterButton"));
  search_ = new HomeSearchField(this);
  add_ =
      home_widgets::filledButton(QStringLiteral("Add New"), palette::primary, this, kControlHeight);
  add_->setObjectName(QStringLiteral("addNewButton"));
  add_->setIcon(icons::icon(Icon::add, palette::white, 20));
  add_->setIconSize(QSize(20, 20));
  add_->setFixedWidth(140);
  // Starts with no filter and the fallback name, so the dot is off and the hint and name label are
  // filled before any caller sets them.
  setKindFilter(std::nullopt);
  setUserName(QString());
  connect(filter_, &QAbstractButton::clicked, this, &HomeHeader::filterRequested);
  connect(add_, &QPushButton::clicked, this, &HomeHeader::addRequested);
  connect(search_, &HomeSearchField::textChanged, this, &HomeHeader::searchChanged);
}

void HomeHeader::setUserName(const QString& name) {
  // An empty or all-blank name shows "User". The shown text is elided at the right to 240 pixels.
  userName_ = name.trimmed().isEmpty() ? QStringLiteral("User") : name;
  name_->setText(name_->fontMetrics().elidedText(userName_, Qt::ElideRight, kNameMaxWidth));
}

void HomeHeader::setKindFilter(home_records::KindFilter filter) {
  filter_->setMarked(filter.has_value());
  search_->setHint(home_records::searchHint(filter));
}

int HomeHeader::heightFor(int width) const {
  // One row needs only the 56-pixel title band. Two rows need 56 + 12 + 44 = 112.
  return home_layout::isSingleRowHeader(width) ? kTitleHeight
                                               : kTitleHeight + kGap + kControlHeight;
}

void HomeHeader::resizeEvent(QResizeEvent*) { place(); }

void HomeHeader::place() {
  const int w = width();
  singleRow_ = home_layout::isSingleRowHeader(w);
  welcome_->setGeometry(0, 0, qMin(w, 360), 34);
  name_->setGeometry(0, 34, qMin(w, kNameMaxWidth), 22);
  // In one row the controls are centred on the title band at (56 - 44) / 2 = 6. In two rows they
  // start at 68, below the title and the gap.
  const int rowTop = singleRow_ ? (kTitleHeight - kControlHeight) / 2 : kTitleHeight + kGap;
  add_->setGeometry(w - add_->width(), singleRow_ ? rowTop : (kTitleHeight - kControlHeight) / 2,
                    add_->width(), kControlHeight);
  if (singleRow_) {
    // Placed right to left from Add New. For example, at width 1000 Add New starts at 860 and
    // search at 860 - 12 - 250 = 598, and the filter button ends 12 before that.
    const int searchLeft = add_->x() - kGap - kSearchWidth;
    search_->setGeometry(searchLeft, rowTop, kSearchWidth, kControlHeight);
    filter_->move(searchLeft - kGap - filter_->width(), rowTop);
  } else {
    filter_->move(0, rowTop);
    const int searchLeft = filter_->width() + kGap;
    // Search takes the rest of the second row. Its width is clamped at zero when the header is
    // narrower than the filter button plus the gap.
    search_->setGeometry(searchLeft, rowTop, qMax(0, w - searchLeft), kControlHeight);
  }
}

}  // namespace vexo
