#pragma once

#include <QString>
#include <functional>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace vexo {

class LoadFailureView;

// The pieces the categories page and the fields page share: the search
// field of the tool row and the three-state body (spinner, empty block,
// list of rows).
namespace category_page_parts {

// A rounded search field with a search icon and `hint`; the line edit is
// named `name`. Returns the box; `edit` receives the line edit.
QWidget* searchField(const QString& name, const QString& hint, QLineEdit** edit, QWidget* parent);

struct Body {
  QStackedWidget* stack = nullptr;
  QWidget* loading = nullptr;
  QWidget* empty = nullptr;
  QWidget* list = nullptr;             // the rows' parent
  QVBoxLayout* rows = nullptr;         // the rows, then a stretch
  LoadFailureView* failure = nullptr;  // with a retry only
};
// The body: a centred spinner, the empty block (NoPageFound with the title,
// subtitle and image given), a vertical scrolling list and, when `onRetry`
// is given, the failed load's text over a "Retry" button that runs it.
Body body(const QString& emptyTitle, const QString& emptySubtitle, const QString& emptyImage,
          QWidget* parent, std::function<void()> onRetry = {});
// Removes every row of the list.
void clearRows(const Body& body);

}  // namespace category_page_parts
}  // namespace vexo
