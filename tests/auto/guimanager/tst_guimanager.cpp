#include "badpayloads.h"
#include "brokerfixture.h"
#include "config.h"
#include "contextproxy.h"
#include "configreactions.h"
#include "deviceidentity.h"
#include "ethernet.h"
#include "event.h"
#include "guimanager.h"
#include "ipv4.h"
#include "logger.h"
#include "maintenancebarcode.h"
#include "maintenancebarcodeapplier.h"
#include "owntopics.h"
#include "sessionmanager.h"
#include "mqttpeer.h"
#include "testbroker.h"
#include "validatorconfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

QStringList g_lines;

void captureLine(const char* line)
{
    g_lines << QString::fromUtf8(line);
    if (qEnvironmentVariableIsSet("VOVADUDOZ_TEST_LOG"))
        fputs(line, stderr);
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject parse(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// A status message of the validation service that condenses to the given word.
QByteArray validatorStatus(const QString& word)
{
    if (word == QLatin1String("offline"))
        return json({ { "service", false } });
    QJsonObject state { { "hasRfid", true }, { "hasRoute", true }, { "hasQr", true }, { "hasObu", true } };
    if (word == QLatin1String("init"))
        state.insert("init", true);
    else if (word == QLatin1String("degraded"))
        state.insert("hasQr", false);
    else if (word == QLatin1String("out-of-service"))
        state.insert("hasRoute", false);
    return json({ { "service", true }, { "state", state } });
}

// The session part of a status; the depot's figures beside it are checked where they are made.
QJsonObject sessionState(const QByteArray& payload)
{
    const QJsonObject status = QJsonDocument::fromJson(payload).object();
    return QJsonObject { { "technician", status.value("technician") }, { "service", status.value("service") } };
}

QByteArray scan(bool valid, int denyReason = 0)
{
    return json({ { "transaction",
                    QJsonObject { { "result", valid }, { "type", 2 }, { "denyReason", QJsonObject { { "id", denyReason } } } } } });
}

// Latency samples: each pair is a value and how many times it is added, in order.
using Runs = QList<QPair<double, int>>;

QStringList eventNames(GUIManager& gui)
{
    QStringList names;
    for (const Event* event : contextProxy<EventManager>(gui.engine(), "eventLogManager")->events())
        names << event->name();
    return names;
}

} // namespace

class Tst_GUIManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void idleSelection_data();
    void idleSelection();
    void statusBeforeReason();
    void validationResults_data();
    void validationResults();
    void cardRetry();
    void sessionSuppressesPassengerScreens();
    void outOfOrderSuppressed_data();
    void outOfOrderSuppressed();
    void timedScreens_data();
    void timedScreens();
    void exitRequestEndsTheEventLoop();
    void maintenanceButton();
    void sessionLifecycle();
    void ignition();
    void displayPower();
    void boardShutdownDelay();
    void deviceId();
    void configChanges_data();
    void configChanges();
    void configReactionsInOrder();
    void fileEditAppliesEveryGroup();
    void ownTopics();
    void ownTopicsOnConnection();
    void configSetRejectsBadInput_data();
    void configSetRejectsBadInput();
    void brokerSetupRerunKeepsOneReaction();
    void maintenanceBarcode();
    void eventLogPrunedOnlyByTrustedClock();
    void brokerDownAtStart();
    void windowAndTeardown();
    void burstReachesWindowOnce();
    void latencyWindow_data();
    void latencyWindow();
    void latencyFollowsFrames();
    void statusCarriesDisplayLatency();
    void touchInMaintenanceAreaKeepsSession();
    void screenSaverImageChecked();

private:
    void feed(const QString& topic, const QByteArray& payload);
    void setStatus(const QString& word) { feed("orvo/blm/status", validatorStatus(word)); }
    void setIgnition(bool on) { feed("orvo/board/event", json({ { "name", "IgnitionChanged" }, { "data", on ? 1 : 0 } })); }
    // Every publication of the controller made before this call has reached the peer once it
    // returns true (one client, one ordered stream).
    bool barrier();
    // A fresh answer on "/status".
    QJsonObject status();
    // The program's proxies, as its window reaches them.
    EventManager& eventLog() { return *contextProxy<EventManager>(m_gui->engine(), "eventLogManager"); }
    manager::Inspector& inspector() { return *contextProxy<manager::Inspector>(m_gui->engine(), "inspector"); }
    manager::Validator& validator() { return *contextProxy<manager::Validator>(m_gui->engine(), "validatorManager"); }
    // The last result as the window reads it.
    TransactionView* transaction() { return contextProxy<TransactionView>(m_gui->engine(), "transaction"); }
    void timeout(const char* slot) { QVERIFY(QMetaObject::invokeMethod(&m_gui->screens(), slot)); }

    std::unique_ptr<BrokerFixture> m_wire;   // a private broker and a peer hearing every topic
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Config> m_config;
    std::unique_ptr<GUIManager> m_gui;
    QString m_base;
    int m_run = 0;
};

void Tst_GUIManager::feed(const QString& topic, const QByteArray& payload)
{
    m_gui->mqttClient().dispatch(payload, topic);
}

bool Tst_GUIManager::barrier()
{
    feed(m_base + "/info/get", QByteArray());
    return !m_wire->peer->waitFor(m_base + "/info", 5000).isNull();
}

QJsonObject Tst_GUIManager::status()
{
    // Any status from now on is current: screen changes may send one before the answer.
    m_wire->peer->takeAll();
    feed(m_base + "/status/get", QByteArray());
    return parse(m_wire->peer->waitFor(m_base + "/status", 5000));
}

void Tst_GUIManager::initTestCase()
{
    manager::Logger::instance()->setSinks([](int, const char*) {}, captureLine);
    m_wire.reset(new BrokerFixture);
    QVERIFY(m_wire->start({"#"}));
}

void Tst_GUIManager::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_base = QStringLiteral("t%1/ui").arg(++m_run); // each run its own topics
    QFile serial(m_dir->filePath("serialnumber"));
    QVERIFY(serial.open(QIODevice::WriteOnly));
    serial.write("\n  SN-0001  \nsecond line\n");
    serial.close();

    m_config.reset(new Config(m_dir->filePath("gui.conf"), GUIManager::Defaults));
    m_config->set("mqtt/host", "127.0.0.1");
    m_config->set("mqtt/port", int(m_wire->broker.port()));
    m_config->set("mqtt/base", m_base);
    m_config->set("log/syslog", false);
    m_config->set("gui/deviceId", serial.fileName());
    m_config->set("gui/settingsPin", "2468");
    g_lines.clear();
    m_gui.reset(new GUIManager(*m_config, m_dir->path()));
    QTRY_VERIFY_WITH_TIMEOUT(m_gui->mqttClient().isConnected(), 5000);
    QVERIFY(!m_wire->peer->waitFor(m_base + "/config", 5000).isNull());
    m_wire->peer->takeAll();
}

void Tst_GUIManager::cleanup()
{
    m_gui.reset();
    m_config.reset();
    m_dir.reset();
}

void Tst_GUIManager::idleSelection_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("showErrorDesc");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("readersEnabled");

    QTest::newRow("init") << "init" << false << "Busy" << "Please Wait" << false;
    QTest::newRow("online") << "online" << false << "ScanScreens" << "Connected" << true;
    QTest::newRow("degraded") << "degraded" << false << "ScanScreens" << "#0005" << true;
    QTest::newRow("out-of-service") << "out-of-service" << false << "OutOfService" << "#0006" << false;
    QTest::newRow("offline") << "offline" << false << "OutOfOrder" << "#0002" << false;
    QTest::newRow("offline, with text") << "offline" << true << "OutOfOrder" << "#0002\nBLM service down" << false;
}

void Tst_GUIManager::idleSelection()
{
    QFETCH(QString, status);
    QFETCH(bool, showErrorDesc);
    QFETCH(QString, screen);
    QFETCH(QString, message);
    QFETCH(bool, readersEnabled);

    QCOMPARE(m_gui->screen(), QString("Busy"));
    m_gui->setShowErrorDesc(showErrorDesc);
    setStatus(status);
    QCOMPARE(m_gui->screen(), screen);
    QCOMPARE(m_gui->message(), message);
    QVERIFY(!m_gui->screens().screenTimer().isActive());

    QVERIFY(barrier());
    QCOMPARE(m_wire->peer->count("orvo/rfid/enable"), readersEnabled ? 1 : 0);
    QCOMPARE(m_wire->peer->count("orvo/barcode/enable"), readersEnabled ? 1 : 0);
    if (readersEnabled)
        QCOMPARE(parse(m_wire->peer->waitFor("orvo/rfid/enable", 0)), QJsonObject({ { "autoread", true } }));

    // Without a device id the first-run page wins over every status.
    m_gui.reset();
    m_config->set("gui/deviceId", m_dir->filePath("missing"));
    m_gui.reset(new GUIManager(*m_config, m_dir->path()));
    QCOMPARE(m_gui->deviceId(), QString());
    setStatus(status);
    QCOMPARE(m_gui->screen(), QString("InitPage"));
    m_gui->saveDeviceIdRequest("SN-0009");
    QCOMPARE(m_gui->screen(), screen);
}

void Tst_GUIManager::statusBeforeReason()
{
    setStatus("online");
    // The validator announces "offline" before its reason: the message must end as the new
    // reason, not the one current when the screen was chosen.
    QStringList messages;
    connect(m_gui.get(), &GUIManager::messageChanged, this, [&] { messages << m_gui->message(); });
    feed("orvo/blm/status", validatorStatus("offline"));
    QCOMPARE(m_gui->screen(), QString("OutOfOrder"));
    QCOMPARE(m_gui->message(), QString("#0002"));

    // "init" keeps its own message although the reason is cleared after it.
    setStatus("init");
    QCOMPARE(m_gui->screen(), QString("Busy"));
    QCOMPARE(m_gui->message(), QString("Please Wait"));
    QCOMPARE(messages.last(), QString("Please Wait"));

    // A broker loss: the validator goes offline with "#0001" first, the controller's own
    // reaction comes last and its text stays.
    emit m_gui->mqttClient().disconnected();
    QCOMPARE(m_gui->screen(), QString("OutOfOrder"));
    QCOMPARE(m_gui->message(), QString("Disconnected"));
}

void Tst_GUIManager::validationResults_data()
{
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("denyReason");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("sound");

    const QString valid = "/opt/orvo/vovadudozad/Valid.wav";
    const QString invalid = "/opt/orvo/vovadudozad/Invalid.wav";
    QTest::newRow("valid") << true << 0 << "Valid" << valid;
    QTest::newRow("ticket already validated") << false << 103 << "AlreadyValid" << invalid;
    QTest::newRow("card already validated") << false << 207 << "AlreadyValid" << invalid;
    QTest::newRow("same text, other id") << false << 203 << "Invalid" << invalid;
    QTest::newRow("not yet active") << false << 104 << "Invalid" << invalid;
    QTest::newRow("no reason") << false << 0 << "Invalid" << invalid;
}

void Tst_GUIManager::validationResults()
{
    QFETCH(bool, valid);
    QFETCH(int, denyReason);
    QFETCH(QString, screen);
    QFETCH(QString, sound);

    setStatus("online");
    QSignalSpy shown(transaction(), &TransactionView::changed);
    feed("orvo/blm/rfid/scanned", scan(valid, denyReason));
    QCOMPARE(m_gui->screen(), screen);
    QVERIFY(m_gui->screens().screenTimer().isActive());
    QCOMPARE(m_gui->screens().screenTimer().interval(), 3000);
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(transaction()->valid(), valid);
    QCOMPARE(transaction()->denyReasonId(), denyReason);
    QCOMPARE(parse(m_wire->peer->waitFor("orvo/inspector/audio/play", 5000)),
             QJsonObject({ { "device", "internal" }, { "filepath", sound } }));

    // A second result within the 3 s shows itself and starts the 3 s again.
    feed("orvo/blm/barcode/scanned", scan(true));
    QCOMPARE(m_gui->screen(), QString("Valid"));
    QVERIFY(m_gui->screens().screenTimer().isActive());
    QVERIFY(m_gui->screens().screenTimer().remainingTime() > 2000);

    timeout("onScreenTimeout");
    QCOMPARE(m_gui->screen(), QString("ScanScreens"));
    // Both results count for the depot.
    QCOMPARE(status().value("resultsShown").toInt(), 2);
}

void Tst_GUIManager::cardRetry()
{
    setStatus("online");
    feed("orvo/blm/rfid/retry", QByteArray());
    QCOMPARE(m_gui->screen(), QString("Retry"));
    QCOMPARE(m_gui->screens().screenTimer().interval(), 3000);
    QCOMPARE(parse(m_wire->peer->waitFor("orvo/inspector/audio/play", 5000)).value("filepath").toString(),
             QString("/opt/orvo/vovadudozad/Invalid.wav"));
    timeout("onScreenTimeout");
    QCOMPARE(m_gui->screen(), QString("ScanScreens"));
}

void Tst_GUIManager::sessionSuppressesPassengerScreens()
{
    setStatus("online");
    m_gui->settingsLoginRequest("2468");
    QVERIFY(m_gui->session().sessionActive());
    m_gui->setScreen("Settings");

    feed("orvo/blm/rfid/scanned", scan(true));
    feed("orvo/blm/rfid/retry", QByteArray());
    setStatus("offline");
    m_gui->setIdleScreen();
    QCOMPARE(m_gui->screen(), QString("Settings"));
    QVERIFY(!m_gui->screens().screenTimer().isActive());
    // The result is still there for whoever looks.
    QTRY_VERIFY(transaction()->valid());
    QVERIFY(barrier());
    QCOMPARE(m_wire->peer->count("orvo/inspector/audio/play"), 0);
    // Results kept from the passengers are not results shown.
    QCOMPARE(status().value("resultsShown").toInt(), 0);
}

void Tst_GUIManager::outOfOrderSuppressed_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("screen");

    QTest::newRow("nothing in the way") << "none" << "OutOfOrder";
    QTest::newRow("PIN page") << "login" << "Login";
    QTest::newRow("ignition off") << "ignition" << "ScreenSaver";
    QTest::newRow("session") << "session" << "Settings";
}

void Tst_GUIManager::outOfOrderSuppressed()
{
    QFETCH(QString, situation);
    QFETCH(QString, screen);

    setStatus("online");
    if (situation == "login")
        m_gui->setMaintenanceScreen();
    else if (situation == "ignition")
        setIgnition(false);
    else if (situation == "session") {
        m_gui->settingsLoginRequest("2468");
        m_gui->setScreen("Settings");
    }

    // A broker loss, then the service's own fault report.
    emit m_gui->mqttClient().disconnected();
    setStatus("offline");
    QCOMPARE(m_gui->screen(), screen);
    if (situation == "none")
        QCOMPARE(m_gui->message(), QString("#0002"));
    if (situation == "login") {
        // The page still times out, and then the fault shows.
        QVERIFY(m_gui->screens().screenTimer().isActive());
        timeout("onScreenTimeout");
        QCOMPARE(m_gui->screen(), QString("OutOfOrder"));
    }
}

void Tst_GUIManager::timedScreens_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("interval");

    QTest::newRow("start-up") << "" << "Busy" << "Connected" << 10000;
    QTest::newRow("maintenance button") << "setMaintenanceScreen" << "Login" << "Connected" << 15000;
    QTest::newRow("reboot") << "rebootRequest" << "Busy" << "Rebooting" << 30000;
    QTest::newRow("shutdown") << "shutdownRequest" << "Busy" << "Shutting down" << 30000;
    QTest::newRow("exit") << "exitRequest" << "Busy" << "Exiting" << 30000;
    QTest::newRow("inspector's own shutdown") << "inspector" << "Busy" << "Shutting down" << 30000;
}

void Tst_GUIManager::timedScreens()
{
    QFETCH(QString, action);
    QFETCH(QString, screen);
    QFETCH(QString, message);
    QFETCH(int, interval);

    if (action == "inspector")
        inspector().systemShutdown(); // a countdown ending, or another party's request
    else if (!action.isEmpty())
        QVERIFY(QMetaObject::invokeMethod(m_gui.get(), action.toLatin1().constData()));
    QCOMPARE(m_gui->screen(), screen);
    QCOMPARE(m_gui->message(), message);
    QVERIFY(m_gui->screens().screenTimer().isActive());
    QVERIFY(m_gui->screens().screenTimer().isSingleShot());
    QCOMPARE(m_gui->screens().screenTimer().interval(), interval);

    // No service has reported: the idle selection finds an empty status and shows the
    // out-of-order screen with the (empty) reason.
    timeout("onScreenTimeout");
    QCOMPARE(m_gui->screen(), QString("OutOfOrder"));
    QCOMPARE(m_gui->message(), QString());
    if (action == "rebootRequest" || action == "shutdownRequest" || action == "inspector") {
        const QString topic = action == "rebootRequest" ? "orvo/inspector/power/reboot/request/1"
                                                        : "orvo/inspector/power/shutdown/request/1";
        QVERIFY(!m_wire->peer->waitFor(topic, 5000).isNull());
    }
}

// "Restart Application": the program shows why it goes, then leaves its event loop with code 0
// (main returns it; systemd starts the program again).
void Tst_GUIManager::exitRequestEndsTheEventLoop()
{
    m_gui->exitRequest();
    QTimer guard;   // only when the request ends nothing
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(15000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(m_gui->screen(), QString("Busy"));
    QCOMPARE(m_gui->message(), QString("Exiting"));
    // The normal way out: the program says itself, retained, that it is gone, and closes its
    // connection cleanly (the broker then drops the last will).
    QCOMPARE(sessionState(m_wire->peer->waitFor(m_base + "/status", 5000)),
             QJsonObject({ { "technician", false }, { "service", false } }));
    QVERIFY(!m_gui->mqttClient().isConnected());
}

void Tst_GUIManager::maintenanceButton()
{
    setStatus("online");
    QSignalSpy denied(m_gui.get(), &GUIManager::settingsAccessDenied);
    QSignalSpy granted(m_gui.get(), &GUIManager::settingsAccessGranted);

    m_gui->setMaintenanceScreen();
    QCOMPARE(m_gui->screen(), QString("Login"));
    m_gui->setMaintenanceScreen(); // a second press leaves the PIN page
    QCOMPARE(m_gui->screen(), QString("ScanScreens"));
    QVERIFY(!m_gui->screens().screenTimer().isActive());

    m_gui->setMaintenanceScreen();
    m_gui->settingsLoginRequest("0000");
    QCOMPARE(denied.count(), 1);
    m_gui->settingsLoginRequest("2468");
    QCOMPARE(granted.count(), 1);
    // The login page itself moves on to the settings; the button then keeps them.
    m_gui->setScreen("Settings");
    QVERIFY(!m_gui->screens().screenTimer().isActive());
    m_gui->setScreen("ScanScreens");
    m_gui->setMaintenanceScreen();
    QCOMPARE(m_gui->screen(), QString("Settings"));
}

void Tst_GUIManager::sessionLifecycle()
{
    setStatus("online");
    m_gui->settingsLoginRequest("2468");
    // Screen changes publish the status too: wait for the one of the session.
    QVERIFY(QTest::qWaitFor([&] {
        return sessionState(m_wire->peer->waitFor(m_base + "/status", 100))
            == QJsonObject({ { "technician", true }, { "service", true } });
    }, 5000));
    QCOMPARE(eventNames(*m_gui).last(), QString("Maintenance login"));
    QVERIFY(eventLog().events().last()->description().startsWith("User ID : 1\nFirst name : Maintenance"));
    m_gui->setScreen("Settings");

    QCOMPARE(m_gui->session().sessionTimer().interval(), 600000);
    QVERIFY(QMetaObject::invokeMethod(&m_gui->session(), "onExpired"));
    QVERIFY(!m_gui->session().sessionActive());
    QCOMPARE(m_gui->screen(), QString("ScanScreens"));
    QCOMPARE(eventNames(*m_gui).last(), QString("Maintenance logout"));
    QVERIFY(QTest::qWaitFor([&] {
        return sessionState(m_wire->peer->waitFor(m_base + "/status", 100))
            == QJsonObject({ { "technician", false }, { "service", true } });
    }, 5000));
}

void Tst_GUIManager::ignition()
{
    setStatus("online");
    m_gui->settingsLoginRequest("2468");
    m_config->set("gui/shutdownDelaySec", 45);
    // A delay the ignition coming back could not cancel is refused from the page and over MQTT,
    // one line each; the last good one stays.
    g_lines.clear();
    m_gui->setShutdownDelaySec(0);
    feed(m_base + "/config/set", R"({"gui": {"shutdownDelaySec": -5}})");
    feed(m_base + "/config/set", R"({"gui": {"shutdownDelaySec": 901}})");
    QCOMPARE(m_gui->shutdownDelaySec(), 45);
    QCOMPARE(g_lines.filter("[Config] WARN: Refusing gui/shutdownDelaySec").size(), 3);

    setIgnition(false);
    QCOMPARE(m_gui->screen(), QString("ScreenSaver"));
    QVERIFY(!m_gui->session().sessionActive());
    QVERIFY(inspector().shutdownTimer().isActive());
    QCOMPARE(inspector().shutdownTimer().interval(), 45000);
    const QStringList names = eventNames(*m_gui);
    QVERIFY(names.indexOf("Ignition off") >= 0);
    QVERIFY(names.indexOf("Maintenance logout") > names.indexOf("Ignition off"));

    // Faults while parked leave the screen saver in place.
    setStatus("offline");
    QCOMPARE(m_gui->screen(), QString("ScreenSaver"));

    setIgnition(true);
    QVERIFY(!inspector().shutdownTimer().isActive());
    QCOMPARE(m_gui->screen(), QString("OutOfOrder"));
    QCOMPARE(eventNames(*m_gui).last(), QString("Ignition on"));
}

void Tst_GUIManager::displayPower()
{
    feed("orvo/board/power", json({ { "display", true } }));
    setStatus("offline");
    QCOMPARE(m_gui->screen(), QString("OutOfOrder"));
    QVERIFY(m_gui->screens().displayOffTimer().isActive());
    QCOMPARE(m_gui->screens().displayOffTimer().interval(), 3 * 60000);

    // Leaving the fault screen early stops the countdown; the display was on, so no request.
    setStatus("online");
    QVERIFY(!m_gui->screens().displayOffTimer().isActive());

    setStatus("out-of-service");
    QVERIFY(m_gui->screens().displayOffTimer().isActive());
    timeout("onDisplayOffTimeout");
    QCOMPARE(parse(m_wire->peer->waitFor("orvo/board/power/set", 5000)), QJsonObject({ { "display", false } }));
    feed("orvo/board/power", json({ { "display", false } }));

    // Any other screen switches it on again.
    setStatus("online");
    QCOMPARE(parse(m_wire->peer->waitFor("orvo/board/power/set", 5000)), QJsonObject({ { "display", true } }));

    // 0 minutes: screens no longer touch the display.
    m_config->set("gui/displayOffMin", 0);
    setStatus("offline");
    QVERIFY(!m_gui->screens().displayOffTimer().isActive());
    setStatus("online");
    QVERIFY(barrier());
    QCOMPARE(m_wire->peer->count("orvo/board/power/set"), 0);
}

void Tst_GUIManager::boardShutdownDelay()
{
    // The board is told to wait a minute longer than the controller's own shutdown.
    feed("orvo/board/config", json({ { "device", QJsonObject { { "delayShutdownFor", 10 } } } }));
    QCOMPARE(parse(m_wire->peer->waitFor("orvo/board/config/set", 5000)),
             QJsonObject({ { "device", QJsonObject { { "delayShutdownFor", 120 } } } }));
    feed("orvo/board/config", json({ { "device", QJsonObject { { "delayShutdownFor", 120 } } } }));
    m_gui->setShutdownDelaySec(30);
    QCOMPARE(parse(m_wire->peer->waitFor("orvo/board/config/set", 5000)),
             QJsonObject({ { "device", QJsonObject { { "delayShutdownFor", 90 } } } }));
    feed("orvo/board/config", json({ { "device", QJsonObject { { "delayShutdownFor", 90 } } } }));
    QVERIFY(barrier());
    QCOMPARE(m_wire->peer->count("orvo/board/config/set"), 0);
}

void Tst_GUIManager::deviceId()
{
    // First non-empty line, trimmed.
    QCOMPARE(m_gui->deviceId(), QString("SN-0001"));

    QSignalSpy changed(m_gui.get(), &GUIManager::deviceIdChanged);
    QSignalSpy errors(m_gui.get(), &GUIManager::errorOccured);
    m_gui->saveDeviceIdRequest("SN-0001");
    QCOMPARE(changed.count(), 0);

    m_gui->saveDeviceIdRequest("  ");
    QCOMPARE(changed.count(), 0);
    m_gui->saveDeviceIdRequest("SN-0002");
    QCOMPARE(changed.count(), 1);
    QFile file(m_config->get("gui/deviceId").toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("SN-0002"));
    file.close();

    // A path that cannot be written: reported, and the id stays in effect in memory.
    m_config->set("gui/deviceId", m_dir->filePath("no/such/dir/serial"));
    QCOMPARE(m_gui->deviceId(), QString("SN-0002")); // the reload failed and kept the id
    m_gui->saveDeviceIdRequest("SN-0003");
    QCOMPARE(errors.count(), 1);
    QCOMPARE(m_gui->deviceId(), QString("SN-0003"));
}

void Tst_GUIManager::configChanges_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("cursor") << "gui/showCursor" << QVariant(false) << QByteArray(SIGNAL(showCursorChanged()))
                            << "Cursor changed : hidden";
    QTest::newRow("display off") << "gui/displayOffMin" << QVariant(5) << QByteArray(SIGNAL(displayOffMinChanged()))
                                 << "Display OFF interval changed : 5 min(s)";
    QTest::newRow("shutdown delay") << "gui/shutdownDelaySec" << QVariant(30)
                                    << QByteArray(SIGNAL(shutdownDelaySecChanged())) << "Shutdown delay changed : 30 sec(s)";
    QTest::newRow("error text") << "gui/showErrorDesc" << QVariant(true) << QByteArray(SIGNAL(showErrorDescChanged()))
                                << "Show Error description changed : YES";
    QTest::newRow("saver colour") << "gui/screenSaverBg" << QVariant("navy") << QByteArray(SIGNAL(screenSaverBgChanged()))
                                  << "Screen-saver background changed : navy";
    QTest::newRow("saver image") << "gui/screenSaverImg" << QVariant("qrc:/x.png")
                                 << QByteArray(SIGNAL(screenSaverImgChanged())) << "Screen-saver image changed : qrc:/x.png";
    QTest::newRow("animation") << "gui/animSwitchSec" << QVariant(7) << QByteArray(SIGNAL(animSwitchSecChanged()))
                               << "GIFs animation changed : 7 msec(s)";
    QTest::newRow("language") << "gui/locale" << QVariant("en_IE") << QByteArray(SIGNAL(languageChanged()))
                              << "Language changed : en_IE";
    QTest::newRow("log") << "log/level" << QVariant(3) << QByteArray() << "Log configuration changed. Applying.";
    QTest::newRow("broker") << "mqtt/username" << QVariant("someone") << QByteArray()
                            << "MQTT configuration changed. Applying.";
    QTest::newRow("PIN") << "gui/settingsPin" << QVariant("1357") << QByteArray() << "";
    QTest::newRow("password") << "mqtt/password" << QVariant("s3cret") << QByteArray()
                              << "MQTT configuration changed. Applying.";
}

void Tst_GUIManager::configChanges()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, signal);
    QFETCH(QString, logLine);

    std::unique_ptr<QSignalSpy> spy;
    if (!signal.isEmpty())
        spy.reset(new QSignalSpy(m_gui.get(), signal.constData()));
    g_lines.clear();
    m_config->set(key, value);
    if (spy)
        QCOMPARE(spy->count(), 1);
    if (!logLine.isEmpty())
        QVERIFY2(!g_lines.filter("[GUIManager] " + logLine + "\n").isEmpty(), qPrintable(g_lines.join("")));

    // Every change republishes the configuration, never with the PIN or the broker password.
    const QByteArray text = m_wire->peer->waitFor(m_base + "/config", 5000);
    const QJsonObject published = parse(text);
    const QString group = key.section('/', 0, 0);
    const QString name = key.section('/', 1);
    if (key == "gui/settingsPin" || key == "mqtt/password") {
        QVERIFY(!published.value(group).toObject().contains(name));
        QVERIFY(!text.contains(value.toByteArray()));
        QVERIFY(published.value("gui").toObject().contains("locale"));
        QVERIFY(published.value("mqtt").toObject().contains("host"));
    } else {
        QCOMPARE(published.value(group).toObject().value(name).toVariant(), value);
    }
    if (group == "mqtt") {
        // A broker setting reconnects at once, and the new connection announces itself again.
        QVERIFY(!m_wire->peer->waitFor(m_base + "/info", 5000).isNull());
        QVERIFY(!m_wire->peer->waitFor(m_base + "/config", 5000).isNull());
    }
    QVERIFY(barrier());
    QCOMPARE(m_wire->peer->count(m_base + "/config"), 0);
}

void Tst_GUIManager::configReactionsInOrder()
{
    // The reactions on their own: one change with many settings (one edit of the file) runs
    // every reaction once, in a fixed order, the broker last; the secrets never reach the log.
    Config config(m_dir->filePath("reactions.conf"), GUIManager::Defaults);
    config.set("gui/deviceId", m_config->get("gui/deviceId"));
    manager::MqttClient client;
    DeviceIdentity identity(config);
    manager::OwnTopics ownTopics(client, config, "r/ui");
    ConfigReactions reactions(config, identity, ownTopics);
    QStringList order;
    const auto record = [&](auto signal, const QString& name) {
        connect(&reactions, signal, this, [&order, name] { order << name; });
    };
    record(&ConfigReactions::showCursorChanged, "cursor");
    record(&ConfigReactions::displayOffMinChanged, "display off");
    record(&ConfigReactions::shutdownDelaySecChanged, "shutdown");
    connect(&reactions, &ConfigReactions::languageRequested, this, [&](const QString& name) { order << name; });
    record(&ConfigReactions::showErrorDescChanged, "error text");
    record(&ConfigReactions::screenSaverBgChanged, "saver colour");
    record(&ConfigReactions::screenSaverImgChanged, "saver image");
    record(&ConfigReactions::animSwitchSecChanged, "animation");
    record(&ConfigReactions::brokerChanged, "broker");

    manager::Logger::instance()->setLevel(manager::Logger::Debug);
    g_lines.clear();
    emit config.configChanged({ { "mqtt/password", "s3cret" }, { "gui/animSwitchSec", 7 }, { "gui/deviceId", "x" },
                                { "gui/displayOffMin", 5 }, { "gui/locale", "en_IE" }, { "gui/screenSaverBg", "navy" },
                                { "gui/screenSaverImg", "qrc:/x.png" }, { "gui/settingsPin", "1357" },
                                { "gui/showCursor", false }, { "gui/showErrorDesc", true },
                                { "gui/shutdownDelaySec", 30 }, { "log/level", 2 } });
    QCOMPARE(order, QStringList({ "cursor", "display off", "shutdown", "en_IE", "error text", "saver colour",
                                  "saver image", "animation", "broker" }));
    QCOMPARE(identity.id(), QString("SN-0001")); // the serial-number file read again
    QVERIFY(!g_lines.filter("Config changed : ").isEmpty());
    QVERIFY(!g_lines.filter("Log configuration changed. Applying.").isEmpty());
    QVERIFY2(g_lines.filter("s3cret").isEmpty() && g_lines.filter("1357").isEmpty(), qPrintable(g_lines.join("")));

    // A setting without a reaction of its own asks nothing of the controller.
    order.clear();
    emit config.configChanged({ { "gui/settingsPin", "2468" } });
    QCOMPARE(order, QStringList());

    // A PIN with a comma in the file reads back as a list; it is no less a secret.
    manager::Logger::instance()->setLevel(manager::Logger::Debug);
    g_lines.clear();
    // Long enough that no time stamp of a log line can hold it by chance.
    emit config.configChanged({ { "gui/settingsPin", QStringList { "5191", "528603" } } });
    QCOMPARE(g_lines.filter("Config changed : ").size(), 1);
    QVERIFY2(g_lines.filter("528603").isEmpty(), qPrintable(g_lines.join("")));
}

void Tst_GUIManager::fileEditAppliesEveryGroup()
{
    // One write of the settings file changes the language, the broker and the base topic: all
    // of it applies, the broker change at once (the retry interval is far longer than the
    // wait), and the configuration is published once for the one notification.
    TestBroker second;
    QVERIFY(second.start());
    MqttPeer peer(second);
    QVERIFY(peer.waitConnected(5000));
    const QString moved = m_base + "/moved";
    peer.subscribe(moved + "/#");
    QVERIFY(peer.sync(5000));
    m_gui->mqttClient().setRetryMillis(600000);
    m_gui->mqttClient().connect(); // takes the interval; a no-op for the live connection
    QSignalSpy language(m_gui.get(), &GUIManager::languageChanged);
    QSignalSpy changes(m_config.get(), &Config::configChanged);
    {
        QSettings file(m_config->filename(), QSettings::IniFormat);
        file.setValue("gui/locale", "en_IE");
        file.setValue("mqtt/port", second.port());
        file.setValue("mqtt/base", moved);
    }
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 10000); // the file watcher's one notification
    QCOMPARE(changes.at(0).at(0).toMap().size(), 3);
    QCOMPARE(language.count(), 1);
    QCOMPARE(m_gui->language(), QString("en_IE"));

    QCOMPARE(sessionState(peer.waitFor(moved + "/status", 10000)), QJsonObject({ { "technician", false }, { "service", true } }));
    peer.publish(moved + "/info/get", QByteArray());
    QVERIFY(!peer.waitFor(moved + "/info", 5000).isNull()); // the one of the connection
    QVERIFY(!peer.waitFor(moved + "/info", 5000).isNull()); // the answer under the new base
    QCOMPARE(m_wire->peer->count(m_base + "/config"), 1);
    QCOMPARE(m_gui->mqttClient().willTopic(), moved + "/status");
}

void Tst_GUIManager::ownTopics()
{
    // Through the broker, as a remote party asks.
    m_wire->peer->publish(m_base + "/info/get", QByteArray());
    QCOMPARE(parse(m_wire->peer->waitFor(m_base + "/info", 5000)),
             QJsonObject({ { "version", QCoreApplication::applicationVersion() } }));
    m_wire->peer->publish(m_base + "/status/get", "anything");
    const QJsonObject status = parse(m_wire->peer->waitFor(m_base + "/status", 5000));
    QCOMPARE(sessionState(QJsonDocument(status).toJson()), QJsonObject({ { "technician", false }, { "service", true } }));
    QCOMPARE(status.value("screen").toString(), m_gui->screen());
    m_wire->peer->publish(m_base + "/config/get", QByteArray());
    QJsonObject expected = m_config->toJson();
    QJsonObject gui = expected.value("gui").toObject();
    gui.remove("settingsPin");
    expected.insert("gui", gui);
    QJsonObject mqtt = expected.value("mqtt").toObject();
    mqtt.remove("password");
    expected.insert("mqtt", mqtt);
    const QByteArray config = m_wire->peer->waitFor(m_base + "/config", 5000);
    QCOMPARE(parse(config), expected);
    QVERIFY(!config.contains("2468"));

    // Another service's topic is not ours even with a matching suffix.
    feed("orvo/board/info/get", QByteArray());
    QVERIFY(barrier());
    QCOMPARE(m_wire->peer->count(m_base + "/info"), 0);
}

void Tst_GUIManager::ownTopicsOnConnection()
{
    // A subscriber that comes later (a depot dashboard) reads the program as up: the status
    // sent on connection is retained and replaces the retained last will.
    MqttPeer late(m_wire->broker);
    QVERIFY(late.waitConnected(5000));
    late.subscribe(m_base + "/status");
    QCOMPARE(sessionState(late.waitFor(m_base + "/status", 5000)), QJsonObject({ { "technician", false }, { "service", true } }));

    // Each served topic is subscribed once per connection.
    m_gui.reset();
    TestBroker broker({ "log_type subscribe" });
    QVERIFY(broker.start());
    MqttPeer peer(broker);
    QVERIFY(peer.waitConnected(5000));
    peer.subscribe(m_base + "/info");
    QVERIFY(peer.sync(5000));
    // The connection's own info goes out before the client subscribes, an answer after: once
    // both are in, the broker has seen every subscription of the connection.
    const auto connectedAndSubscribed = [&] {
        if (!QTest::qWaitFor([&] { return m_gui->mqttClient().isConnected(); }, 5000))
            return false;
        feed(m_base + "/info/get", QByteArray());
        const bool both = QTest::qWaitFor([&] { return peer.count(m_base + "/info") == 2; }, 5000);
        peer.takeAll();
        return both;
    };
    m_config->set("mqtt/port", int(broker.port()));
    m_gui.reset(new GUIManager(*m_config, m_dir->path()));
    QVERIFY(connectedAndSubscribed());
    QSignalSpy disconnected(&m_gui->mqttClient(), &manager::MqttClient::disconnected);
    m_gui->mqttClient().disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
    m_gui->mqttClient().connect();
    QVERIFY(connectedAndSubscribed());
    broker.stop(); // its log reaches us whole once it has ended
    for (const char* suffix : { "/info/get", "/status/get", "/config/get", "/config/set" }) {
        const QStringList lines = broker.log().split('\n').filter(QRegularExpression(
            " 0 " + QRegularExpression::escape(m_base + suffix) + "$"));
        QVERIFY2(lines.size() == 2, qPrintable(suffix + (": " + broker.log())));
    }
}

void Tst_GUIManager::configSetRejectsBadInput_data()
{
    QTest::addColumn<QByteArray>("payload");

    for (const BadPayload& bad : allBadPayloads())
        QTest::newRow(bad.name) << bad.payload;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("group not an object") << QByteArray("{\"gui\": 9}");
    QTest::newRow("word for a number") << QByteArray("{\"gui\": {\"displayOffMin\": \"soon\"}}");
    QTest::newRow("fraction for a number") << QByteArray("{\"gui\": {\"displayOffMin\": 2.5}}");
    QTest::newRow("object for a number") << QByteArray("{\"gui\": {\"displayOffMin\": {\"a\": 1}}}");
    QTest::newRow("number for a flag") << QByteArray("{\"gui\": {\"showCursor\": 7}}");
    QTest::newRow("list for text") << QByteArray("{\"mqtt\": {\"host\": [\"a\"]}}");
    QTest::newRow("unknown key") << QByteArray("{\"gui\": {\"colour\": \"red\"}}");
    QTest::newRow("1 MB number") << "{\"gui\": {\"screenSaverBg\": " + QByteArray(1 << 20, '7') + "}}";
}

void Tst_GUIManager::configSetRejectsBadInput()
{
    QFETCH(QByteArray, payload);

    const QJsonObject before = m_config->toJson();
    QSignalSpy changed(m_config.get(), &Config::configChanged);
    feed(m_base + "/config/set", payload);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_config->toJson(), before);
    QVERIFY(barrier());
    // A late notice of the set-up's own settings writes may republish "/config": whatever goes
    // out must still be the configuration from before the bad request.
    for (const auto& message : m_wire->peer->takeAll()) {
        if (message.first == m_base + "/config")
            QCOMPARE(parse(message.second).value("gui").toObject().value("displayOffMin").toInt(), 3);
    }
    QCOMPARE(m_config->toJson(), before);

    // Good members next to bad ones still apply.
    feed(m_base + "/config/set", "{\"gui\": {\"displayOffMin\": \"9\", \"showCursor\": [1]}}");
    QCOMPARE(m_gui->displayOffMin(), 9);
    QCOMPARE(m_gui->showCursor(), true);
}

void Tst_GUIManager::brokerSetupRerunKeepsOneReaction()
{
    QSignalSpy disconnected(&m_gui->mqttClient(), &manager::MqttClient::disconnected);
    m_config->set("mqtt/username", "someone");
    m_config->set("mqtt/password", "secret");
    QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() > 0 && m_gui->mqttClient().isConnected(), 10000);
    // The new connection announces itself (info, status, config); the barrier then passes
    // everything sent before it. An attempt abandoned for the second change may have left
    // its last will on the status topic first.
    bool up = false;
    QTRY_VERIFY_WITH_TIMEOUT(up || (up = parse(m_wire->peer->waitFor(m_base + "/status", 100)).value("service").toBool()),
                             5000);
    m_wire->peer->takeAll();
    QVERIFY(barrier());
    m_wire->peer->takeAll();
    g_lines.clear();
    m_wire->peer->publish(m_base + "/info/get", QByteArray());
    QVERIFY(!m_wire->peer->waitFor(m_base + "/info", 5000).isNull());
    QVERIFY(barrier());
    QCOMPARE(m_wire->peer->count(m_base + "/info"), 0);

    emit m_gui->mqttClient().disconnected();
    QCOMPARE(g_lines.filter("WARN: Disconnected from MQTT broker").size(), 1);
}

void Tst_GUIManager::maintenanceBarcode()
{
    // The applier on proxies of its own, on the fixture's client: what it asks of the services
    // reaches the peer as from the program.
    manager::MqttClient& client = m_wire->client;
    manager::Validator validator(client, "orvo/blm");
    manager::Network network(client, "orvo/network");
    manager::Inspector inspector(client, "orvo/inspector");
    manager::Board board(client, "orvo/board");
    SessionManager session(*m_config, m_dir->path());
    MaintenanceBarcodeApplier applier(session, validator, network, inspector, board);
    QVERIFY(client.isConnected() || m_wire->connectClient());
    QSignalSpy applied(&applier, &MaintenanceBarcodeApplier::applied);
    const auto scan = [&](const QJsonObject& code) {
        applier.apply(manager::MaintenanceBarcode::fromJson(code));
    };
    const QJsonObject eth0 { { "method", "manual" }, { "address", "10.0.0.5" }, { "netmask", "255.255.255.0" },
                             { "gateway", "10.0.0.1" }, { "dns0", "10.0.0.2" }, { "dns1", "10.0.0.3" } };
    const QJsonObject code { { "validator", QJsonObject { { "obc", "mqtt://obc.local:1884" } } },
                             { "network", QJsonObject { { "eth0", eth0 } } } };

    scan(code); // no session: nothing
    QCOMPARE(applied.count(), 0);
    QCOMPARE(validator.config()->obuUrl(), QUrl());

    session.loginRequest("2468");
    QVERIFY(session.sessionActive());
    client.dispatch(json({ { "interface", "eth0" } }), "orvo/network/ethernet/state");
    scan(code);
    QCOMPARE(applied.count(), 1);
    QCOMPARE(applied.at(0).at(0).toStringList(),
             QStringList({ "OBC : mqtt://obc.local:1884", "Method : manual", "Address : 10.0.0.5",
                           "Netmask : 255.255.255.0", "Gateway : 10.0.0.1", "DNS #0 : 10.0.0.2", "DNS #1 : 10.0.0.3" }));
    QCOMPARE(validator.config()->obuUrl(), QUrl("mqtt://obc.local:1884"));
    const QJsonObject sent = parse(m_wire->peer->waitFor("orvo/network/ethernet/config/set", 5000));
    QCOMPARE(sent.value("address").toString(), QString("10.0.0.5"));
    QCOMPARE(sent.value("netmask").toString(), QString("255.255.255.0"));
    QVERIFY(!m_wire->peer->waitFor("orvo/blm/config/set", 5000).isNull());
    QVERIFY(!m_wire->peer->waitFor("orvo/board/led/play/request/1", 5000).isNull());
    QCOMPARE(parse(m_wire->peer->waitFor("orvo/inspector/audio/play", 5000)).value("filepath").toString(),
             QString("/opt/orvo/vovadudozad/Valid.wav"));

    // Automatic addressing clears the fields but still lists what was scanned.
    QJsonObject automatic = eth0;
    automatic.insert("method", "dhcp");
    scan({ { "network", QJsonObject { { "eth0", automatic } } } });
    QCOMPARE(applied.count(), 2);
    QCOMPARE(applied.at(1).at(0).toStringList().size(), 6);
    QCOMPARE(network.ethernet()->method(), QString("auto"));
    QCOMPARE(network.ethernet()->config()->address(), QString());

    // Wrong interface, bad URL, wrong types: nothing applied, nothing emitted.
    client.dispatch(json({ { "interface", "eth1" } }), "orvo/network/ethernet/state");
    scan(code);
    scan({ { "validator", QJsonObject { { "obc", "" } } } });
    scan({ { "validator", "x" }, { "network", 5 } });
    scan({});
    QCOMPARE(applied.count(), 3); // the first of these still applies its validator part
    QCOMPARE(applied.at(2).at(0).toStringList(), QStringList { "OBC : mqtt://obc.local:1884" });

    // A password in the address is applied, and neither shown nor logged.
    client.dispatch(json({ { "interface", "eth1" } }), "orvo/network/ethernet/state");
    g_lines.clear();
    scan({ { "validator", QJsonObject { { "obc", "mqtt://obu:Pw-4711@obc.local:1884" } } } });
    scan({ { "validator", QJsonObject { { "obc", "mqtt://obu:Pw-4711@[bad" } } } });
    QCOMPARE(applied.count(), 4);
    QCOMPARE(applied.at(3).at(0).toStringList(), QStringList { "OBC : mqtt://obu:********@obc.local:1884" });
    QCOMPARE(validator.config()->obuUrl().password(), QString("Pw-4711"));
    QVERIFY2(g_lines.filter("Pw-4711").isEmpty(), qPrintable(g_lines.join('\n')));
    QVERIFY(!g_lines.filter("OBC URL is not valid (mqtt://host expected) : mqtt://obu:********@[bad").isEmpty());

    // Whatever the password holds, the popup and the log show the address without it: it goes
    // while the address is still a URL, not by reading its text again.
    for (const char* inside : { " ", "\t", "\"", "'", "}", "<", "`" }) {
        g_lines.clear();
        scan({ { "validator", QJsonObject { { "obc", QStringLiteral("mqtt://obu:Pw-47%1x11@obc.local").arg(inside) } } } });
        QCOMPARE(applied.last().at(0).toStringList(), QStringList { "OBC : mqtt://obu:********@obc.local" });
        QVERIFY2(g_lines.filter("Pw-47").isEmpty(), qPrintable(g_lines.join('\n')));
    }
    // Refused addresses are logged without their user information either.
    g_lines.clear();
    scan({ { "validator", QJsonObject { { "obc", "obu://s3cret@10.0.0.5" } } } });
    scan({ { "validator", QJsonObject { { "obc", "obu:my s3cret@10.0.0.5" } } } });
    QVERIFY2(g_lines.filter("s3cret").isEmpty(), qPrintable(g_lines.join('\n')));
    QCOMPARE(g_lines.filter("WARN: Maintenance barcode refused : ").size(), 2);
    const int appliedBefore = applied.count();
    const QString passwordBefore = validator.config()->obuUrl().password();

    // An address without the scheme, or fixed addressing with something else than IPv4
    // addresses: refused whole, with the invalid sound and one line, and nothing is sent.
    client.dispatch(json({ { "interface", "eth0" } }), "orvo/network/ethernet/state");
    QJsonObject markup = eth0;
    markup.insert("address", "<b>10.0.0.9</b>");
    QJsonObject badGateway = eth0;
    badGateway.insert("gateway", "10.0.0.256");
    QJsonObject noNetmask = eth0;
    noNetmask.insert("netmask", "");
    QJsonObject shortDns = eth0;
    shortDns.insert("dns1", "10.0.0");
    const QList<QJsonObject> refused {
        { { "validator", QJsonObject { { "obc", "obuuser:ObuPw55@10.0.0.5" } } } },
        { { "validator", QJsonObject { { "obc", "http://obc.local:1884" } } } },
        { { "validator", QJsonObject { { "obc", "mqtt:obc.local" } } } },
        { { "validator", QJsonObject { { "obc", "mqtt://obc.local" } } }, { "network", QJsonObject { { "eth0", markup } } } },
        { { "network", QJsonObject { { "eth0", badGateway } } } },
        { { "network", QJsonObject { { "eth0", noNetmask } } } },
        { { "network", QJsonObject { { "eth0", shortDns } } } },
    };
    const auto sync = [&] {
        client.publish(QByteArray(), "orvo/sync/barcode"); // behind all the client sent
        return !m_wire->peer->waitFor("orvo/sync/barcode", 5000).isNull();
    };
    QVERIFY(sync());
    m_wire->peer->takeAll();
    g_lines.clear();
    for (const QJsonObject& bad : refused)
        scan(bad);
    QCOMPARE(applied.count(), appliedBefore);
    QCOMPARE(g_lines.filter("[GUIManager] WARN: Maintenance barcode refused : ").size(), refused.size());
    QVERIFY2(g_lines.filter("ObuPw55").isEmpty(), qPrintable(g_lines.join('\n')));
    QVERIFY(!g_lines.filter("refused : Address is not a valid IPv4 address : <b>10.0.0.9</b>").isEmpty());
    QVERIFY(sync());
    QCOMPARE(m_wire->peer->count("orvo/blm/config/set"), 0);
    QCOMPARE(m_wire->peer->count("orvo/network/ethernet/config/set"), 0);
    QCOMPARE(m_wire->peer->count("orvo/board/led/play/request/1"), 0);
    QCOMPARE(m_wire->peer->count("orvo/inspector/audio/play"), refused.size());
    QCOMPARE(parse(m_wire->peer->waitFor("orvo/inspector/audio/play", 0)).value("filepath").toString(),
             QString("/opt/orvo/vovadudozad/Invalid.wav"));
    QCOMPARE(validator.config()->obuUrl().password(), passwordBefore);

    // The program applies what the validation service reports scanned, and says so.
    QSignalSpy shown(m_gui.get(), &GUIManager::barcodeConfigurationApplied);
    m_gui->settingsLoginRequest("2468");
    feed("orvo/blm/barcode/maintenance/scanned", json(code));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toStringList(), QStringList { "OBC : mqtt://obc.local:1884" });
}

void Tst_GUIManager::eventLogPrunedOnlyByTrustedClock()
{
    // A boot with the clock far ahead (the board reports a failed real-time clock) must not
    // erase the log, the audit trail of maintenance logins: entries 40 days "old" survive
    // until the board reports its clock good or NTP has synchronised.
    m_gui.reset();
    {
        QSettings file(m_dir->filePath("events.ini"), QSettings::NativeFormat);
        file.clear();
        file.beginWriteArray("events");
        for (int i = 0; i < 3; ++i) {
            file.setArrayIndex(i);
            file.setValue("category", "General");
            file.setValue("name", QString("Maintenance login %1").arg(i));
            file.setValue("timestamp", QDateTime::currentDateTime().addDays(-40));
        }
        // What goes must be old before the newest entry as well: a clock set far ahead would
        // otherwise make the whole history look old.
        file.setArrayIndex(3);
        file.setValue("name", "recent");
        file.setValue("timestamp", QDateTime::currentDateTime().addDays(-1));
        file.endArray();
    }
    m_gui.reset(new GUIManager(*m_config, m_dir->path()));
    QCOMPARE(eventLog().events().size(), 4);
    const QByteArray rtcFailed = json({ { "service", true },
                                        { "device", QJsonObject { { "active", true }, { "ignition", true },
                                                                  { "hardwareStatus", QJsonObject { { "rtcFailed", true } } } } } });
    feed("orvo/board/status", rtcFailed);
    QVERIFY(barrier()); // also runs the queued look at the board
    QCOMPARE(eventLog().events().size(), 4);

    // NTP not yet synchronised: still kept. Synchronised: pruned.
    feed("orvo/device/clock/ntp/status", json({ { "enabled", true }, { "synced", false } }));
    QVERIFY(barrier());
    QCOMPARE(eventLog().events().size(), 4);
    feed("orvo/device/clock/ntp/status", json({ { "enabled", true }, { "synced", true } }));
    QCOMPARE(eventLog().events().size(), 1);

    // The board reporting its clock good also counts.
    m_gui.reset();
    {
        QSettings file(m_dir->filePath("events.ini"), QSettings::NativeFormat);
        file.clear();
        file.beginWriteArray("events");
        file.setArrayIndex(0);
        file.setValue("name", "old");
        file.setValue("timestamp", QDateTime::currentDateTime().addDays(-40));
        file.setArrayIndex(1);
        file.setValue("name", "recent");
        file.setValue("timestamp", QDateTime::currentDateTime().addDays(-1));
        file.endArray();
    }
    m_gui.reset(new GUIManager(*m_config, m_dir->path()));
    QCOMPARE(eventLog().events().size(), 2);
    feed("orvo/board/status", rtcFailed);
    QVERIFY(barrier());
    QCOMPARE(eventLog().events().size(), 2);
    const QByteArray rtcGood = json({ { "service", true },
                                      { "device", QJsonObject { { "active", true }, { "ignition", true },
                                                                { "hardwareStatus", QJsonObject { { "rtcFailed", false } } } } } });
    feed("orvo/board/status", rtcGood);
    QTRY_COMPARE_WITH_TIMEOUT(eventLog().events().size(), 1, 5000);
}

void Tst_GUIManager::brokerDownAtStart()
{
    // Nothing listens on the port: the first attempt fails inside connect(). The screen must
    // say why, and the validator must read offline, not an empty reason.
    m_gui.reset();
    m_config->set("mqtt/port", int(TestBroker::freePort()));
    m_gui.reset(new GUIManager(*m_config, m_dir->path()));
    QCOMPARE(validator().status(), QString("offline"));
    QCOMPARE(validator().reasonCode(), QString("#0001"));
    QCOMPARE(m_gui->message(), QString("Disconnected"));
    QVERIFY(!m_gui->mqttClient().isConnected());
}

static QQuickItem* descendant(QQuickItem* root, const QString& name)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = descendant(child, name))
            return found;
    }
    return nullptr;
}

void Tst_GUIManager::windowAndTeardown()
{
    g_lines.clear();
    m_config->set("gui/settingsPin", QString());
    m_gui.reset();
    g_lines.clear();
    m_gui.reset(new GUIManager(*m_config, m_dir->path()));
    QVERIFY(!g_lines.filter("WARN: Maintenance login is disabled until a PIN is set").isEmpty());

    m_gui->load();
    QCOMPARE(m_gui->engine().rootObjects().size(), 1);
    QObject* window = m_gui->engine().rootObjects().first();
    QCOMPARE(m_gui->parent(), window);
    // A clean start, the idle animations' steps and a first visit of the maintenance area warn
    // about no QML at all.
    for (const char* idle : { "ScanScreens", "ScanCard" }) {
        m_gui->setScreen(idle);
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        QVERIFY(quickWindow);
        QQuickItem* screen = descendant(quickWindow->contentItem(), idle);
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->property("frame").toInt() >= 2, 5000);
    }
    m_gui->setScreen("Settings");
    const QStringList qmlWarnings = g_lines.filter(QRegularExpression("qrc:/qml/\\S+\\.qml:\\d+"));
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join("")));
    QCOMPARE(eventNames(*m_gui).last(), QString("Application started"));
    QCOMPARE(m_gui->language(), QString("el_GR"));
    QVERIFY(QCoreApplication::translate("GUIManager", "Initializing") != QString("Initializing"));

    // The window shows what the controller decides.
    m_gui->setScreen("OutOfService");
    QTRY_COMPARE(window->property("currentScreen").toString(), QString("OutOfService"));

    m_gui->setLanguage("en_IE");
    QCOMPARE(QCoreApplication::translate("GUIManager", "Initializing"), QString("Initializing"));

    // The window going first leaves the controller alive and alone.
    delete window;
    QCOMPARE(m_gui->parent(), static_cast<QObject*>(nullptr));
    m_gui->setScreen("Busy");

    // And the normal order: the controller (owned here) goes with its window still up.
    m_gui.reset(new GUIManager(*m_config, m_dir->path()));
    m_gui->load();
    QPointer<QObject> second = m_gui->engine().rootObjects().value(0);
    QVERIFY(second);
    m_gui.reset(); // under the sanitizers a second delete would abort here
    QVERIFY(!second);
}

void Tst_GUIManager::burstReachesWindowOnce()
{
    // Results read in one turn of the event loop reach the window once, as the last of them,
    // and the window hears of the screen after the result it shows.
    setStatus("online");
    QCoreApplication::processEvents();
    QSignalSpy screens(m_gui.get(), &GUIManager::screenChanged);
    QSignalSpy results(transaction(), &TransactionView::changed);
    QStringList order;
    connect(transaction(), &TransactionView::changed, this, [&] { order << "transaction"; });
    connect(m_gui.get(), &GUIManager::screenChanged, this, [&] { order << "screen:" + m_gui->screen(); });
    feed("orvo/blm/rfid/scanned", scan(false, 104));
    feed("orvo/blm/rfid/scanned", scan(false, 103));
    feed("orvo/blm/rfid/scanned", scan(true));
    QCOMPARE(m_gui->screen(), QString("Valid")); // the controller itself decides at once
    QCOMPARE(results.count(), 0);
    QTRY_COMPARE(results.count(), 1);
    QCOMPARE(screens.count(), 1);
    QCOMPARE(order, QStringList({ "transaction", "screen:Valid" }));
    QVERIFY(transaction()->valid());
    QCOMPARE(transaction()->type(), 2);
    QCOMPARE(m_gui->displayLatency().results(), 3);

    // A later turn brings the next one.
    feed("orvo/blm/rfid/scanned", scan(false, 104));
    QTRY_COMPARE(results.count(), 2);
    QCOMPARE(transaction()->denyReasonId(), 104);
    QCOMPARE(order.last(), QString("screen:Invalid"));
}

void Tst_GUIManager::latencyWindow_data()
{
    // Samples added in this order: count copies of each value, value first.
    QTest::addColumn<Runs>("added");
    QTest::addColumn<double>("p50");
    QTest::addColumn<double>("p99");
    QTest::addColumn<int>("kept");

    Runs ramp;
    for (int i = 1; i <= 100; ++i)
        ramp << qMakePair(double(i), 1);
    Runs longRamp;
    for (int i = 1; i <= 1500; ++i)
        longRamp << qMakePair(double(i), 1);

    QTest::newRow("empty") << Runs() << -1.0 << -1.0 << 0;
    QTest::newRow("one") << Runs({ { 7.5, 1 } }) << 7.5 << 7.5 << 1;
    QTest::newRow("1 to 100") << ramp << 50.0 << 99.0 << 100;
    QTest::newRow("one slow frame in a hundred") << Runs({ { 4.0, 99 }, { 40.0, 1 } }) << 4.0
                                                  << 4.0 << 100;
    QTest::newRow("two slow frames in a hundred") << Runs({ { 4.0, 98 }, { 40.0, 2 } }) << 4.0
                                                   << 40.0 << 100;
    // Only the last 1,000 count: the slow start has left the window.
    QTest::newRow("old samples leave") << Runs({ { 900.0, 1000 }, { 3.0, 1000 } }) << 3.0
                                       << 3.0 << 1000;
    QTest::newRow("window over a long ramp") << longRamp << 1000.0 << 1490.0 << 1000;
}

void Tst_GUIManager::latencyWindow()
{
    QFETCH(Runs, added);
    QFETCH(double, p50);
    QFETCH(double, p99);
    QFETCH(int, kept);

    DisplayLatency latency;
    for (const auto& run : added) {
        for (int i = 0; i < run.second; ++i)
            latency.addSample(run.first);
    }
    QCOMPARE(latency.percentile(0.5), p50);
    QCOMPARE(latency.percentile(0.99), p99);
    QCOMPARE(latency.samples(), kept);
    const QJsonObject json = latency.toJson();
    QCOMPARE(json.value("resultFrameMsP50").isNull(), p50 < 0);
    if (p50 >= 0)
        QCOMPARE(json.value("resultFrameMsP99").toDouble(), p99);
}

void Tst_GUIManager::latencyFollowsFrames()
{
    // The wait runs from the arrival to the swap that follows the first sync after the window
    // took the result; frames before that do not end it.
    qint64 now = 0;
    DisplayLatency latency;
    latency.setClock([&] { return now; });

    latency.resultArrived();            // at 0 ms
    now = 2'000'000;
    latency.onAfterSynchronizing();     // a frame already under way: not the result's
    latency.onFrameSwapped();
    QCOMPARE(latency.samples(), 0);
    latency.resultShown();
    now = 3'000'000;
    latency.onFrameSwapped();           // a swap without a sync since: still the old frame
    QCOMPARE(latency.samples(), 0);
    latency.onAfterSynchronizing();
    now = 9'500'000;
    latency.onFrameSwapped();
    QCOMPARE(latency.samples(), 1);
    QCOMPARE(latency.percentile(0.5), 9.5);
    latency.onAfterSynchronizing();     // later frames add nothing
    latency.onFrameSwapped();
    QCOMPARE(latency.samples(), 1);

    // A result replaced before its frame: the last one's own wait counts.
    now = 20'000'000;
    latency.resultArrived();
    latency.resultShown();
    now = 21'000'000;
    latency.resultArrived();
    latency.onAfterSynchronizing();     // carries the first, not the second
    latency.onFrameSwapped();
    QCOMPARE(latency.samples(), 1);
    latency.resultShown();
    latency.onAfterSynchronizing();
    now = 25'000'000;
    latency.onFrameSwapped();
    QCOMPARE(latency.samples(), 2);
    QCOMPARE(latency.percentile(1.0), 9.5);
    QCOMPARE(latency.percentile(0.5), 4.0);
    QCOMPARE(latency.results(), 3);
}

void Tst_GUIManager::statusCarriesDisplayLatency()
{
    m_gui->load();
    setStatus("online");
    const auto status = [this] {
        m_wire->peer->takeAll();
        m_wire->peer->publish(m_base + "/status/get", QByteArray());
        return parse(m_wire->peer->waitFor(m_base + "/status", 5000));
    };
    // Before any result there is no display object.
    const QJsonObject first = status();
    QCOMPARE(sessionState(QJsonDocument(first).toJson()), QJsonObject({ { "technician", false }, { "service", true } }));
    QVERIFY(!first.contains("display"));

    const auto scans = [this](int n) {
        for (int i = 0; i < n; ++i) {
            const int before = m_gui->displayLatency().samples();
            feed("orvo/blm/rfid/scanned", scan(i % 2 == 0));
            QTRY_COMPARE(m_gui->displayLatency().samples(), before + 1);
        }
    };
    scans(3);
    QJsonObject reported = status();
    QCOMPARE(reported.value("technician"), QJsonValue(false));
    QCOMPARE(reported.value("service"), QJsonValue(true));
    QJsonObject display = reported.value("display").toObject();
    QCOMPARE(display.value("results").toInt(), 3);
    QVERIFY(display.value("resultFrameMsP50").isDouble());
    QVERIFY(display.value("resultFrameMsP50").toDouble() >= 0);
    QVERIFY(display.value("resultFrameMsP99").toDouble() >= display.value("resultFrameMsP50").toDouble());

    scans(2);
    display = status().value("display").toObject();
    QCOMPARE(display.value("results").toInt(), 5);
    QCOMPARE(m_gui->displayLatency().samples(), 5);
    // The depot's own count of results shown agrees.
    QCOMPARE(status().value("resultsShown").toInt(), 5);
}

void Tst_GUIManager::touchInMaintenanceAreaKeepsSession()
{
    m_gui->load();
    auto* window = qobject_cast<QQuickWindow*>(m_gui->engine().rootObjects().value(0));
    QVERIFY(window);
    m_gui->settingsLoginRequest("2468");
    QVERIFY(m_gui->session().sessionActive());
    m_gui->setMaintenanceScreen();
    QCOMPARE(m_gui->screen(), QString("Settings"));

    // A press anywhere on the window (here on the frame's empty lower part) starts the ten
    // minutes again. The event loop is not run: a drawn frame stays with the offscreen screen.
    const SessionManager& session = m_gui->session();
    QTest::qSleep(40);
    const int before = session.remainingTime();
    QVERIFY(before < SessionManager::SessionTimeoutMs - 30);
    const QPointF at(240, 790);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QVERIFY2(session.remainingTime() > before, qPrintable(QString::number(session.remainingTime())));
    QVERIFY(session.sessionActive());
}

void Tst_GUIManager::screenSaverImageChecked()
{
    // The window loads only what passes the check; anything else shows the built-in logo.
    const QString logo = "qrc:/qml/images/Icons/orvo.png";
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(m_dir->filePath("saver.png")));
    QSignalSpy changed(m_gui.get(), &GUIManager::screenSaverImgChanged);

    g_lines.clear();
    m_config->set("gui/screenSaverImg", "file:///dev/ptmx");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_gui->screenSaverImg(), logo);
    QCOMPARE(g_lines.filter("Screen-saver image refused").size(), 1);

    m_config->set("gui/screenSaverImg", "saver.png");
    QCOMPARE(m_gui->screenSaverImg(),
             QUrl::fromLocalFile(QFileInfo(m_dir->filePath("saver.png")).canonicalFilePath()).toString());
}

QTEST_MAIN(Tst_GUIManager)
#include "tst_guimanager.moc"
