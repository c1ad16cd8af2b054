// The engine's navigation stack and its channels between app and plug-ins.
#include <ui_engine/ui_app.h>

#include <QCborMap>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QTest>
#include <cstring>
#include <optional>

#include "plugin_channel.h"
#include "support/test_support.h"
#include "utils/channel_call.h"

using namespace vexo;

class EngineTest : public QObject {
  Q_OBJECT

 private slots:
  void navigatorReplacesAndPopsWithResults() {
    ui::Navigator nav;
    nav.resize(400, 300);
    nav.show();
    auto* first = new QLabel("first");
    ui::Route* r1 = nav.push(first);
    auto* second = new QLabel("second");
    ui::Route* r2 = nav.push(second);
    QCOMPARE(nav.depth(), 2);
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());  // only the top page shows

    QVariant popped;
    connect(r2, &ui::Route::finished, this, [&](const QVariant& v) { popped = v; });
    QVERIFY(nav.pop(true));
    QCOMPARE(popped, QVariant(true));
    QVERIFY(first->isVisible());
    QVERIFY(!nav.pop());  // the last route stays

    bool replacedFinished = false;
    connect(r1, &ui::Route::finished, this, [&] { replacedFinished = true; });
    auto* third = new QLabel("third");
    nav.pushReplacement(third);
    QVERIFY(replacedFinished);
    QCOMPARE(nav.depth(), 1);
    QCOMPARE(nav.top(), third);

    nav.push(new QLabel("a"));
    nav.showDialog(new QLabel("dialog"));
    QCOMPARE(nav.depth(), 3);
    auto* only = new QLabel("only");
    nav.pushAndRemoveAll(only);
    QCOMPARE(nav.depth(), 1);
    QCOMPARE(nav.top(), only);
  }

  // A coroutine waiting for a route's end hears it even when the deferred
  // deletions are run before the next event pass (as QTest::qWait and nested
  // event loops do): the route outlives the delivery of its end.
  void awaitedRouteEndSurvivesDeferredDeletes() {
    ui::Navigator nav;
    nav.push(new QLabel("page"));
    auto* dialog = new QLabel("dialog");
    ui::Route* route = nav.showDialog(dialog, true);
    std::optional<QVariant> heard;
    auto wait = [](ui::Route* r, std::optional<QVariant>& out) -> QCoro::Task<void> {
      out = co_await qCoro(r, &ui::Route::finished);
    };
    QCoro::Task<void> waiting = wait(route, heard);
    QVERIFY(nav.popRoute(dialog, 7));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(heard.has_value());
    QCOMPARE(*heard, QVariant(7));
  }

  void dialogKeepsPageBelowVisible() {
    ui::Navigator nav;
    nav.resize(400, 300);
    nav.show();
    auto* page = new QLabel("page");
    nav.push(page);
    auto* content = new QLabel("dialog");
    ui::Route* dialog = nav.showDialog(content, false);
    QVERIFY(page->isVisible());
    QVERIFY(content->isVisible());
    QVERIFY(nav.popRoute(content, 7));
    QCOMPARE(dialog->result(), QVariant(7));
  }

  // The barrier's rule holds for the keyboard too: Escape and a click outside
  // close only a dismissible dialog, and a dialog can withdraw that while shown.
  void dismissingFollowsTheBarriersRule_data() {
    QTest::addColumn<bool>("escape");  // else a click on the barrier
    QTest::newRow("escape") << true;
    QTest::newRow("barrier click") << false;
  }
  void dismissingFollowsTheBarriersRule() {
    QFETCH(bool, escape);
    ui::Navigator nav;
    nav.resize(400, 300);
    nav.show();
    nav.push(new QLabel("page"));
    const auto dismiss = [&](ui::Route* route) {
      auto* content = route->widget();
      if (escape)
        QTest::keyClick(content, Qt::Key_Escape);
      else
        QTest::mouseClick(content->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    };

    auto* fixedContent = new QLabel("not dismissible");
    fixedContent->setFocusPolicy(Qt::StrongFocus);
    ui::Route* fixed = nav.showDialog(fixedContent, false);
    dismiss(fixed);
    QVERIFY(!fixed->isFinished());
    QCOMPARE(nav.top(), fixedContent);

    // A dismissible dialog over it closes with no result; the one beneath stays.
    ui::Route* loose = nav.showDialog(new QLabel("dismissible"), true);
    loose->setDismissible(false);  // e.g. while an action of it runs
    dismiss(loose);
    QVERIFY(!loose->isFinished());
    loose->setDismissible(true);
    dismiss(loose);
    QVERIFY(loose->isFinished());
    QCOMPARE(loose->result(), QVariant());
    QVERIFY(!fixed->isFinished());
    QCOMPARE(nav.depth(), 2);
    QCOMPARE(nav.routeOf(fixedContent), fixed);
    QVERIFY(!nav.routeOf(loose->widget()));
  }

  // A plug-in registered on the process messenger answers the app's calls,
  // including asynchronously from another thread, and errors come back as such.
  void methodChannelRoundTrip() {
    UiPluginRegistrarRef registrar = ui::testing::pluginRegistrar("EchoPlugin");
    vexo::plugin::setMethodHandler(
        registrar, "test/echo",
        [](const QString& method, const QCborValue& args,
           std::shared_ptr<vexo::plugin::MethodResult> result) {
          if (method == "echo") {
            result->success(args);
          } else if (method == "later") {
            std::thread([result] { result->success(QStringLiteral("from a worker")); }).detach();
          } else if (method == "fail") {
            result->error("E_FAIL", "it failed");
          }  // anything else: left unanswered -> not implemented
        });
    ui::MethodChannel channel("test/echo");
    QCOMPARE(test::await(callPlatform(channel, "echo", QCborMap{{"k", 1}}))
                 .toMap()
                 .value("k")
                 .toInteger(),
             1);
    QCOMPARE(test::await(callPlatform(channel, "later")).toString(),
             QStringLiteral("from a worker"));
    for (const char* method : {"fail", "unknown"}) {
      bool threw = false;
      try {
        test::await(callPlatform(channel, method));
      } catch (const PlatformException& e) {
        threw = true;
        QCOMPARE(e.code(), QString(method == QByteArray("fail") ? "E_FAIL" : "not_implemented"));
      }
      QVERIFY(threw);
    }
    // No plug-in on the channel at all.
    bool missing = false;
    try {
      test::await(callPlatform(ui::MethodChannel("test/nobody"), "x"));
    } catch (const PlatformException& e) {
      missing = e.code() == "missing_plugin";
    }
    QVERIFY(missing);
  }

  // A large reply a plug-in writes into the engine's memory reaches the app
  // as it lies, not copied; that memory serves a later reply once the app
  // has let go of the first, and never while the app still holds it.
  void largeReplyIsHandedOverInPlace() {
    UiPluginRegistrarRef registrar = ui::testing::pluginRegistrar("PagesPlugin");
    const char* written = nullptr;
    vexo::plugin::setMethodHandler(registrar, "test/pages",
                                   [&written](const QString& method, const QCborValue& args,
                                              std::shared_ptr<vexo::plugin::MethodResult> result) {
                                     const qsizetype size = args.toInteger();
                                     char* out = result->successBuffer(size);
                                     if (!out)
                                       return result->error(QStringLiteral("no_buffer"), QString());
                                     std::memset(out, method.at(0).toLatin1(), size_t(size));
                                     written = out;
                                     result->successFromBuffer();
                                   });
    const auto call = [](const QString& method, qsizetype size) {
      std::optional<QByteArray> reply;
      ui::BinaryMessenger::send(QStringLiteral("test/pages"), ui::encodeMethodCall(method, size),
                                [&reply](const QByteArray& bytes) { reply = bytes; });
      (void)QTest::qWaitFor([&reply] { return reply.has_value(); }, 10000);
      return reply.value_or(QByteArray("no reply"));
    };
    const qsizetype pageBytes = 794 * 1122 * 4;
    QByteArray first = call(QStringLiteral("a"), pageBytes);
    QCOMPARE(first.size(), pageBytes);
    QCOMPARE(first.constData(), written);  // not copied on its way
    QCOMPARE(first.count('a'), pageBytes);
    // Held by the app: the next reply gets other memory, and the first
    // stays as it was.
    QByteArray second = call(QStringLiteral("b"), pageBytes);
    QVERIFY(second.constData() != first.constData());
    QCOMPARE(first.count('a'), pageBytes);
    QCOMPARE(second.count('b'), pageBytes);
    // Let go of: its memory serves the next reply.
    const char* firstMemory = first.constData();
    first = QByteArray();
    QByteArray third = call(QStringLiteral("c"), pageBytes);
    QCOMPARE(third.constData(), firstMemory);
    QCOMPARE(third.count('c'), pageBytes);
    QCOMPARE(second.count('b'), pageBytes);
    // A small reply comes as well, in memory of its own.
    QCOMPARE(call(QStringLiteral("d"), 16), QByteArray(16, 'd'));
  }

  void eventChannelDeliversUntilCancelled() {
    UiPluginRegistrarRef registrar = ui::testing::pluginRegistrar("TickPlugin");
    std::shared_ptr<vexo::plugin::EventSink> sink;
    bool cancelled = false;
    vexo::plugin::setStreamHandler(
        registrar, "test/ticks",
        {[&](const QCborValue&, std::shared_ptr<vexo::plugin::EventSink> s) { sink = s; },
         [&] { cancelled = true; }});
    ui::EventChannel events("test/ticks");
    QList<int> seen;
    connect(&events, &ui::EventChannel::event, this,
            [&](const QCborValue& v) { seen << int(v.toInteger()); });
    events.listen();
    QTRY_VERIFY(sink);
    sink->success(1);
    sink->success(2);
    QTRY_COMPARE(seen, (QList<int>{1, 2}));
    events.cancel();
    QTRY_VERIFY(cancelled);
    sink->success(3);
    // Every queued delivery has run once the messenger is flushed.
    ui::testing::flushMessages();
    QCoreApplication::processEvents();
    QCOMPARE(seen.size(), 2);
  }
};

QTEST_MAIN(EngineTest)
#include "test_engine.moc"
