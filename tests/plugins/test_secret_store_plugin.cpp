// The secret-store plug-in against a real Secret Service, through the app's
// SecretStore client. Run inside a private D-Bus session with an unlocked
// gnome-keyring (with_secret_service.sh).
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QUuid>
#include <QtTest>

#include "services/platform/secret_store.h"
#include "support/test_support.h"
#include "utils/platform_exception.h"

using vexo::SecretStore;
using vexo::test::await;

class TestSecretStorePlugin : public QObject {
  Q_OBJECT

  // A key of this run only.
  QString key(const QString& name) const { return prefix_ + name; }
  QString prefix_ = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/');

 private slots:
  void initTestCase() {
    SecretStorePluginRegisterWithRegistrar(ui::testing::pluginRegistrar("SecretStorePlugin"));
  }

  // The program registers the store as it starts; QtKeychain comes with its
  // first call.
  void keychainLoadsAtTheFirstCall() {
    QVERIFY(!vexo::test::isMapped(QStringLiteral("libqt6keychain.so")));
    QCOMPARE(await(SecretStore::read(key(QStringLiteral("first-call")))), std::nullopt);
    QVERIFY(vexo::test::isMapped(QStringLiteral("libqt6keychain.so")));
  }

  void writeThenRead_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("token") << QStringLiteral("eyJhbGciOiJIUzI1NiJ9.e30.c2lnbmF0dXJl");
    QTest::newRow("non-ascii") << QStringLiteral("Dr. Müller – café 診療 🩺 пароль");
    QTest::newRow("spaces and quotes") << QStringLiteral("  p@ss \"word\"\n2 ");
  }
  void writeThenRead() {
    QFETCH(QString, value);
    const QString k = key(QString::fromLatin1(QTest::currentDataTag()));
    await(SecretStore::write(k, value));
    QCOMPARE(await(SecretStore::read(k)), std::optional<QString>(value));
  }

  void absentKeyReadsNull() {
    QCOMPARE(await(SecretStore::read(key(QStringLiteral("never-written")))), std::nullopt);
  }

  void overwriteKeepsTheLastValue() {
    const QString k = key(QStringLiteral("desktop_fb_password"));
    await(SecretStore::write(k, QStringLiteral("first")));
    await(SecretStore::write(k, QStringLiteral("second")));
    QCOMPARE(await(SecretStore::read(k)), std::optional<QString>(QStringLiteral("second")));
  }

  void deleteRemovesTheValue() {
    const QString k = key(QStringLiteral("server_jwt"));
    await(SecretStore::write(k, QStringLiteral("token")));
    await(SecretStore::remove(k));
    QCOMPARE(await(SecretStore::read(k)), std::nullopt);
    // Deleting what is no longer there is not a failure.
    await(SecretStore::remove(k));
    await(SecretStore::remove(key(QStringLiteral("never-written"))));
  }

  void keysAreKeptApart() {
    await(SecretStore::write(key(QStringLiteral("a")), QStringLiteral("one")));
    await(SecretStore::write(key(QStringLiteral("b")), QStringLiteral("two")));
    await(SecretStore::remove(key(QStringLiteral("a"))));
    QCOMPARE(await(SecretStore::read(key(QStringLiteral("b")))),
             std::optional<QString>(QStringLiteral("two")));
  }

  void emptyKeyIsRefused() {
    try {
      await(SecretStore::write(QString(), QStringLiteral("value")));
      QFAIL("an empty key was accepted");
    } catch (const vexo::PlatformException& e) {
      QCOMPARE(e.code(), QStringLiteral("secret_store_error"));
    }
  }
};

QTEST_MAIN(TestSecretStorePlugin)
#include "test_secret_store_plugin.moc"
