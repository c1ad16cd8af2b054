// The PDF plug-in beside a worker taken over by its file
// (hostile_pdf_worker.cpp): whatever the worker does to the memory it hands
// pages over in, the app lives on and shows what the page holds.
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "services/platform/pdf_renderer.h"
#include "support/test_support.h"
#include "view/preview/pdf_page_view.h"

using vexo::PdfPageView;
using vexo::PdfRenderer;
using vexo::test::await;

class TestPdfHostileWorker : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("HOSTILE_PDF_WORKER_LOG", dir_.filePath(QStringLiteral("worker.log")).toUtf8());
    PdfRenderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("PdfRenderPlugin"));
    QFile file(dir_.filePath(QStringLiteral("any.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
  }

  // The worker writes its page, then tries to grow the shared memory and to
  // shrink it to nothing before it answers: the memory's size is sealed,
  // so neither works, and the page is read as the worker wrote it (an app
  // reading it from shrunk memory would end on a bus error). The view shows
  // it; the worker serves on.
  void aWorkerCannotShrinkThePagesMemory() {
    const QString file = dir_.filePath(QStringLiteral("any.pdf"));
    const vexo::PdfDocumentInfo info = await(PdfRenderer::open(file));
    QCOMPARE(info.pageCount, 1);
    for (const QSize box : {QSize(300, 400), QSize(600, 800)}) {
      const QImage page = await(PdfRenderer::render(info.id, 0, box, false, Qt::white)).image;
      QCOMPARE(page.size(), box);
      QCOMPARE(page.pixel(0, 0), 0xff2060c0u);
      QCOMPARE(page.pixel(box.width() - 1, box.height() - 1), 0xff2060c0u);
    }
    PdfRenderer::close(info.id);

    PdfPageView view;
    view.resize(400, 500);
    view.show();
    QSignalSpy drawn(&view, &PdfPageView::pageDrawn);
    view.open(file);
    QVERIFY(drawn.wait(30000));
    QCOMPARE(view.pageMessage(1), QString());
    const QImage shown = view.grab().toImage();
    QCOMPARE(shown.pixel(200, 250), 0xff2060c0u);

    QFile log(dir_.filePath(QStringLiteral("worker.log")));
    QVERIFY(!log.open(QIODevice::ReadOnly) || log.readAll().isEmpty());
  }
};

QTEST_MAIN(TestPdfHostileWorker)
#include "test_pdf_hostile_worker.moc"
