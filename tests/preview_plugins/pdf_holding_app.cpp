// A stand-in app for test_pdf_render's worker-life test: opens the PDF
// named by its one argument through the PDF plug-in, asks for its first
// page, writes "asked" on its output and then waits until it is killed.
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QCoreApplication>
#include <QSize>
#include <cstdio>

#include "services/platform/pdf_renderer.h"

namespace {

// Runs `task` to its end; the test watches the worker, not the outcome.
template <typename T>
QCoro::Task<void> ignoring(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  PdfRenderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("PdfRenderPlugin"));
  // The page is asked for right behind the open, as the page view does.
  const qint64 document = vexo::PdfRenderer::newDocumentId();
  ignoring(vexo::PdfRenderer::open(QString::fromLocal8Bit(argv[1]), document));
  ignoring(vexo::PdfRenderer::render(document, 0, QSize(400, 500)));
  std::printf("asked\n");
  std::fflush(stdout);
  return app.exec();
}
