// The service simulator as a process on a private broker: every request kind is answered on
// the state topic the way the program's proxies read it, the real validator proxy condenses
// its status correctly, commands work from the control topic and from standard input, bad
// requests leave its state alone, and it stops cleanly.
#include "mqttpeer.h"
#include "testbroker.h"
#include "transaction.h"
#include "validator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

QJsonObject object(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// Value at a dotted path such as "device.rfid.state" (array elements by number).
QJsonValue at(const QJsonObject& root, const QString& path)
{
    QJsonValue value = root;
    for (const QString& part : path.split(QLatin1Char('.'))) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        value = isIndex && value.isArray() ? value.toArray().at(index) : value.toObject().value(part);
    }
    return value;
}

} // namespace

class SimProcess : public QObject
{
    Q_OBJECT
public:
    explicit SimProcess(QObject* parent = nullptr)
        : QObject(parent)
    {
        connect(&process, &QProcess::readyReadStandardError, this, [this] { log += process.readAllStandardError(); });
        connect(&process, &QProcess::readyReadStandardOutput, this, [this] { out += process.readAllStandardOutput(); });
    }
    ~SimProcess() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void start(quint16 port, const QStringList& extra = {})
    {
        process.start(QStringLiteral(VOVADUDOZ_SIM),
                      // The network service's own status messages would interleave with answers.
                      QStringList { QStringLiteral("-P"), QString::number(port), QStringLiteral("--step-ms"),
                                    QStringLiteral("10"), QStringLiteral("--network-status-ms"),
                                    QStringLiteral("3600000"), QStringLiteral("--no-prompt") }
                          + extra);
    }
    bool logged(const QString& text) const { return QString::fromUtf8(log).contains(text); }

    QProcess process;
    QByteArray log;
    QByteArray out;
};

class Tst_Simulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startPublishesEveryState_data();
    void startPublishesEveryState();
    void getRequestsAnsweredOnStateTopic_data();
    void getRequestsAnsweredOnStateTopic();
    void readersFollowEnableAndDisable();
    void validatorConfigSetAnsweredAsStrings_data();
    void validatorConfigSetAnsweredAsStrings();
    void boardRequests_data();
    void boardRequests();
    void ledAndBuzzerRequestsLogged();
    void ethernetConfig_data();
    void ethernetConfig();
    void ntpConfigAndSync();
    void softwareCheckAndInstall();
    void inspectorRequests();
    void tapsAndScansCarryTransactions_data();
    void tapsAndScansCarryTransactions();
    void taps_keepBalancesConsistent();
    void tapRefusedWhileReaderIdle();
    void validatorProxyReadsTheStatus_data();
    void validatorProxyReadsTheStatus();
    void validatorProxyReadsATap();
    void ignitionSendsEventAndStatus();
    void maintenanceBarcode_data();
    void maintenanceBarcode();
    void badRequestsKeepState_data();
    void badRequestsKeepState();
    void stdinCommandsAndQuit();
    void signalAndEndOfInputStop_data();
    void signalAndEndOfInputStop();
    void demoWalksEveryStepAndExits();
    void programOnlineTriggersState();
    void networkStatusRepeatsUnasked();

private:
    QString command(const QString& line);
    QJsonObject ask(const QString& topic, const QByteArray& payload, const QString& answer);
    void enableReaders();

    TestBroker m_broker;
    MqttPeer* m_peer = nullptr;
    SimProcess* m_sim = nullptr;
};

void Tst_Simulator::initTestCase()
{
    QVERIFY(m_broker.start());
}

void Tst_Simulator::init()
{
    m_peer = new MqttPeer(m_broker, this);
    QVERIFY(m_peer->waitConnected(5000));
    m_peer->subscribe(QStringLiteral("orvo/#"));
    QVERIFY(m_peer->sync(3000));
    m_sim = new SimProcess(this);
    m_sim->start(m_broker.port());
    QVERIFY(m_sim->process.waitForStarted(5000));
    // The last state topic of the start-up publication.
    QVERIFY(!m_peer->waitFor(QStringLiteral("orvo/inspector/audio"), 10000).isNull());
    // The simulator subscribes after connecting; make sure its subscriptions are in force.
    QTRY_VERIFY(command(QStringLiteral("show")).startsWith(QLatin1String("validation service up")));
}

void Tst_Simulator::cleanup()
{
    delete m_sim;
    m_sim = nullptr;
    delete m_peer;
    m_peer = nullptr;
}

QString Tst_Simulator::command(const QString& line)
{
    const QString reply = QStringLiteral("orvo/sim/command/reply");
    m_peer->publish(QStringLiteral("orvo/sim/command"), line.toUtf8());
    return QString::fromUtf8(m_peer->waitFor(reply, 2000));
}

QJsonObject Tst_Simulator::ask(const QString& topic, const QByteArray& payload, const QString& answer)
{
    m_peer->takeAll();
    m_peer->publish(topic, payload);
    const QByteArray reply = m_peer->waitFor(answer, 3000);
    if (reply.isNull())
        qWarning("no answer on %s", qPrintable(answer));
    return object(reply);
}

void Tst_Simulator::enableReaders()
{
    QCOMPARE(at(ask(QStringLiteral("orvo/rfid/enable"), "{\n    \"autoread\": true\n}\n", QStringLiteral("orvo/blm/status")),
                QStringLiteral("device.rfid.state")).toInt(),
             2);
    QVERIFY(at(ask(QStringLiteral("orvo/barcode/enable"), QByteArray(), QStringLiteral("orvo/blm/status")),
               QStringLiteral("device.barcode.enabled")).toBool());
    m_peer->takeAll();
}

void Tst_Simulator::startPublishesEveryState_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("expected");   // invalid: only the JSON type is checked
    QTest::addColumn<int>("type");

    const int B = QJsonValue::Bool, D = QJsonValue::Double, S = QJsonValue::String, A = QJsonValue::Array;
    QTest::newRow("blm info service version") << "orvo/blm/info" << "service.version" << QVariant() << S;
    QTest::newRow("blm info rfid identity") << "orvo/blm/info" << "device.rfid.firmware" << QVariant() << S;
    QTest::newRow("blm info barcode identity") << "orvo/blm/info" << "device.barcode.model" << QVariant() << S;
    QTest::newRow("blm status service") << "orvo/blm/status" << "service" << QVariant(true) << B;
    QTest::newRow("blm status not init") << "orvo/blm/status" << "state.init" << QVariant(false) << B;
    for (const char* flag : { "hasRfid", "hasRoute", "hasQr", "hasObu", "hasNtp" })
        QTest::newRow(qPrintable(QStringLiteral("blm status %1").arg(QLatin1String(flag))))
            << "orvo/blm/status" << QStringLiteral("state.") + QLatin1String(flag) << QVariant(true) << B;
    QTest::newRow("blm status rfid idle until enabled") << "orvo/blm/status" << "device.rfid.state" << QVariant(1) << D;
    QTest::newRow("blm status rfid slots") << "orvo/blm/status" << "device.rfid.slots" << QVariant() << A;
    QTest::newRow("blm status SAM ATR") << "orvo/blm/status" << "device.rfid.sams.0.atr" << QVariant() << S;
    QTest::newRow("blm status SAM production date")
        << "orvo/blm/status" << "device.rfid.sams.0.production" << QVariant(QStringLiteral("2019-07-15")) << S;
    QTest::newRow("blm status barcode disabled") << "orvo/blm/status" << "device.barcode.enabled" << QVariant(false) << B;
    QTest::newRow("blm status route") << "orvo/blm/status" << "route.axisName" << QVariant() << S;
    QTest::newRow("blm status vehicle") << "orvo/blm/status" << "obu.vehicleUuid" << QVariant() << S;
    QTest::newRow("blm config port is a string") << "orvo/blm/config" << "blm.obu_port" << QVariant(QStringLiteral("1883")) << S;
    QTest::newRow("blm config passback is a string") << "orvo/blm/config" << "validator.passbackTime" << QVariant() << S;
    QTest::newRow("blm config QR passback text") << "orvo/blm/config" << "validator.qr_passback" << QVariant(QStringLiteral("true")) << S;
    QTest::newRow("board status active") << "orvo/board/status" << "device.active" << QVariant(true) << B;
    QTest::newRow("board status ignition") << "orvo/board/status" << "device.ignition" << QVariant(true) << B;
    QTest::newRow("board status pole") << "orvo/board/status" << "device.poleId" << QVariant() << S;
    QTest::newRow("board status temperature") << "orvo/board/status" << "device.temperature" << QVariant() << D;
    QTest::newRow("board status voltage") << "orvo/board/status" << "device.voltage" << QVariant() << D;
    QTest::newRow("board status uptime") << "orvo/board/status" << "device.uptime" << QVariant() << D;
    QTest::newRow("board status RTC") << "orvo/board/status" << "device.hardwareStatus.rtcFailed" << QVariant(false) << B;
    QTest::newRow("board info firmware") << "orvo/board/info" << "device.firmwareVersion" << QVariant() << S;
    QTest::newRow("board info hardware id") << "orvo/board/info" << "device.hardwareId" << QVariant() << S;
    QTest::newRow("board info service") << "orvo/board/info" << "service.version" << QVariant() << S;
    QTest::newRow("board config delay") << "orvo/board/config" << "device.delayShutdownFor" << QVariant(120) << D;
    QTest::newRow("board display mode") << "orvo/board/display" << "mode" << QVariant() << S;
    QTest::newRow("board display sensor") << "orvo/board/display" << "sensor" << QVariant() << D;
    QTest::newRow("board power display") << "orvo/board/power" << "display" << QVariant(true) << B;
    QTest::newRow("board audio mute") << "orvo/board/audio" << "mute" << QVariant(false) << B;
    QTest::newRow("network status state") << "orvo/network/status" << "stateStr" << QVariant(QStringLiteral("Connected")) << S;
    QTest::newRow("network status connectivity") << "orvo/network/status" << "connectivityStr" << QVariant(QStringLiteral("Full")) << S;
    QTest::newRow("network primary address") << "orvo/network/status" << "primaryConnection.ipv4.address" << QVariant() << S;
    QTest::newRow("network info version") << "orvo/network/info" << "service.version" << QVariant() << S;
    QTest::newRow("ethernet state interface") << "orvo/network/ethernet/state" << "interface" << QVariant(QStringLiteral("eth0")) << S;
    // The self-test and the Network page read these words: "Connected" is a healthy link.
    QTest::newRow("network primary state") << "orvo/network/status" << "primaryConnection.stateStr" << QVariant(QStringLiteral("Connected")) << S;
    QTest::newRow("ethernet state") << "orvo/network/ethernet/state" << "stateStr" << QVariant(QStringLiteral("Connected")) << S;
    QTest::newRow("ethernet state mac") << "orvo/network/ethernet/state" << "mac" << QVariant() << S;
    QTest::newRow("ethernet config method") << "orvo/network/ethernet/config" << "method" << QVariant(QStringLiteral("auto")) << S;
    QTest::newRow("device software current") << "orvo/device/status" << "update.software.current" << QVariant() << S;
    QTest::newRow("device software pending") << "orvo/device/status" << "update.software.pending" << QVariant(QString()) << S;
    QTest::newRow("NTP status synced") << "orvo/device/clock/ntp/status" << "synced" << QVariant(true) << B;
    QTest::newRow("NTP config server") << "orvo/device/clock/ntp/config" << "server" << QVariant() << S;
    QTest::newRow("inspector info") << "orvo/inspector/info" << "service.version" << QVariant() << S;
    QTest::newRow("inspector status") << "orvo/inspector/status" << "service" << QVariant(true) << B;
    QTest::newRow("inspector volume") << "orvo/inspector/audio" << "internal.volume" << QVariant() << D;
}

void Tst_Simulator::startPublishesEveryState()
{
    QFETCH(QString, topic);
    QFETCH(QString, path);
    QFETCH(QVariant, expected);
    QFETCH(int, type);

    // A reconnection of the simulator publishes again; "publish" does the same on demand.
    m_peer->takeAll();
    QCOMPARE(command(QStringLiteral("publish")), QStringLiteral("every service sent its state"));
    const QByteArray payload = m_peer->waitFor(topic, 3000);
    QVERIFY2(!payload.isNull(), qPrintable(topic));
    const QJsonValue value = at(object(payload), path);
    QCOMPARE(int(value.type()), type);
    if (expected.isValid())
        QCOMPARE(value.toVariant(), expected);
    else if (value.isString())
        QVERIFY(!value.toString().isEmpty());
}

void Tst_Simulator::getRequestsAnsweredOnStateTopic_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("answer");

    // With the payloads the program's proxies send.
    QTest::newRow("blm status") << "orvo/blm/status/get" << QByteArray("{ }") << "orvo/blm/status";
    QTest::newRow("blm info") << "orvo/blm/info/get" << QByteArray("{ }") << "orvo/blm/info";
    QTest::newRow("blm config") << "orvo/blm/config/get" << QByteArray("{ }") << "orvo/blm/config";
    for (const char* part : { "status", "display", "power", "audio", "info", "config" })
        QTest::newRow(qPrintable(QStringLiteral("board %1").arg(QLatin1String(part))))
            << QStringLiteral("orvo/board/%1/get").arg(QLatin1String(part)) << QByteArray("{}")
            << QStringLiteral("orvo/board/%1").arg(QLatin1String(part));
    QTest::newRow("ethernet state") << "orvo/network/ethernet/state/get" << QByteArray("{}") << "orvo/network/ethernet/state";
    QTest::newRow("ethernet config") << "orvo/network/ethernet/config/get" << QByteArray("{}") << "orvo/network/ethernet/config";
    QTest::newRow("network status") << "orvo/network/status/get" << QByteArray() << "orvo/network/status";
    QTest::newRow("device status") << "orvo/device/status/get" << QByteArray() << "orvo/device/status";
    QTest::newRow("NTP status") << "orvo/device/clock/ntp/status/get" << QByteArray() << "orvo/device/clock/ntp/status";
    QTest::newRow("NTP config") << "orvo/device/clock/ntp/config/get" << QByteArray() << "orvo/device/clock/ntp/config";
    QTest::newRow("inspector audio") << "orvo/inspector/audio/get" << QByteArray("{}") << "orvo/inspector/audio";
    QTest::newRow("inspector cpu") << "orvo/inspector/stats/cpu/get" << QByteArray("{}") << "orvo/inspector/stats/cpu";
    QTest::newRow("inspector memory") << "orvo/inspector/stats/memory/get" << QByteArray("{}") << "orvo/inspector/stats/memory";
    QTest::newRow("inspector disk") << "orvo/inspector/stats/disk/get" << QByteArray("{}") << "orvo/inspector/stats/disk";
}

void Tst_Simulator::getRequestsAnsweredOnStateTopic()
{
    QFETCH(QString, request);
    QFETCH(QByteArray, payload);
    QFETCH(QString, answer);

    const QJsonObject reply = ask(request, payload, answer);
    QVERIFY2(!reply.isEmpty(), qPrintable(answer));
    // One readable log line per request, naming the topic.
    QTRY_VERIFY(m_sim->logged(QStringLiteral("<- ") + request));
}

void Tst_Simulator::readersFollowEnableAndDisable()
{
    const QString status = QStringLiteral("orvo/blm/status");
    QCOMPARE(at(ask(QStringLiteral("orvo/rfid/enable"), "{\"autoread\": true}", status), QStringLiteral("device.rfid.state")).toInt(), 2);
    QCOMPARE(at(ask(QStringLiteral("orvo/rfid/disable"), QByteArray(), status), QStringLiteral("device.rfid.state")).toInt(), 1);
    QCOMPARE(at(ask(QStringLiteral("orvo/barcode/enable"), QByteArray(), status), QStringLiteral("device.barcode.enabled")).toBool(), true);
    QCOMPARE(at(ask(QStringLiteral("orvo/barcode/disable"), QByteArray(), status), QStringLiteral("device.barcode.enabled")).toBool(), false);

    // A reader whose firmware is being written cannot be switched on.
    QCOMPARE(command(QStringLiteral("rfid updating on")), QStringLiteral("RFID firmware updating"));
    QCOMPARE(at(ask(QStringLiteral("orvo/rfid/enable"), "{\"autoread\": true}", status), QStringLiteral("device.rfid.state")).toInt(), 4);
    QCOMPARE(command(QStringLiteral("rfid updating off")), QStringLiteral("RFID firmware update finished"));
    QCOMPARE(at(ask(QStringLiteral("orvo/rfid/enable"), "{\"autoread\": true}", status), QStringLiteral("device.rfid.state")).toInt(), 2);
}

void Tst_Simulator::validatorConfigSetAnsweredAsStrings_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("passback");
    QTest::addColumn<QString>("qrPassback");

    // What the validator proxy sends: numbers and a boolean; the service answers in strings.
    QTest::newRow("proxy form") << QByteArray(R"({"blm": {"obu_host": "10.0.0.7", "obu_port": 8883, "obu_username": "u",
                                                 "obu_password": "p"}, "validator": {"passbackTime": 45, "qr_passback": false}})")
                                << "10.0.0.7" << "8883" << "45" << "false";
    QTest::newRow("no port") << QByteArray(R"({"blm": {"obu_host": "obc.local", "obu_port": -1}})")
                             << "obc.local" << "0" << "300" << "true";
    QTest::newRow("strings accepted too") << QByteArray(R"({"validator": {"passbackTime": "60", "qr_passback": "false"}})")
                                          << "192.168.31.10" << "1883" << "60" << "false";
    // Refused as a whole: the stored configuration comes back unchanged.
    QTest::newRow("port out of range") << QByteArray(R"({"blm": {"obu_host": "x", "obu_port": 70000}})")
                                       << "192.168.31.10" << "1883" << "300" << "true";
    QTest::newRow("passback not a number") << QByteArray(R"({"validator": {"passbackTime": "soon"}})")
                                           << "192.168.31.10" << "1883" << "300" << "true";
    QTest::newRow("fractional port") << QByteArray(R"({"blm": {"obu_port": 1883.5}})")
                                     << "192.168.31.10" << "1883" << "300" << "true";
    QTest::newRow("host not a string") << QByteArray(R"({"blm": {"obu_host": 5, "obu_port": 1}})")
                                       << "192.168.31.10" << "1883" << "300" << "true";
}

void Tst_Simulator::validatorConfigSetAnsweredAsStrings()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, passback);
    QFETCH(QString, qrPassback);

    const QJsonObject config = ask(QStringLiteral("orvo/blm/config/set"), request, QStringLiteral("orvo/blm/config"));
    QCOMPARE(at(config, QStringLiteral("blm.obu_host")).toString(), host);
    QCOMPARE(at(config, QStringLiteral("blm.obu_port")).toString(), port);
    QCOMPARE(at(config, QStringLiteral("validator.passbackTime")).toString(), passback);
    QCOMPARE(at(config, QStringLiteral("validator.qr_passback")).toString(), qrPassback);
    QVERIFY(at(config, QStringLiteral("blm.obu_port")).isString());
}

void Tst_Simulator::boardRequests_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("shutdown delay") << "orvo/board/config/set" << QByteArray(R"({"device": {"delayShutdownFor": 300}})")
                                    << "orvo/board/config" << "device.delayShutdownFor" << QVariant(300);
    QTest::newRow("negative delay refused") << "orvo/board/config/set" << QByteArray(R"({"device": {"delayShutdownFor": -5}})")
                                            << "orvo/board/config" << "device.delayShutdownFor" << QVariant(120);
    QTest::newRow("display off") << "orvo/board/power/set" << QByteArray(R"({"display": false})")
                                 << "orvo/board/power" << "display" << QVariant(false);
    QTest::newRow("other peripherals untouched") << "orvo/board/power/set" << QByteArray(R"({"display": false})")
                                                 << "orvo/board/power" << "usbHub" << QVariant(true);
    QTest::newRow("brightness") << "orvo/board/display/set" << QByteArray(R"({"brightness": 35})")
                                << "orvo/board/display" << "brightness" << QVariant(35);
    QTest::newRow("brightness clamped") << "orvo/board/display/set" << QByteArray(R"({"brightness": 250})")
                                        << "orvo/board/display" << "brightness" << QVariant(100);
    QTest::newRow("brightness keeps mode") << "orvo/board/display/set" << QByteArray(R"({"brightness": 35})")
                                           << "orvo/board/display" << "mode" << QVariant(QStringLiteral("manual"));
    QTest::newRow("auto mode") << "orvo/board/display/set" << QByteArray(R"({"mode": "auto"})")
                               << "orvo/board/display" << "mode" << QVariant(QStringLiteral("auto"));
    QTest::newRow("unknown mode refused") << "orvo/board/display/set" << QByteArray(R"({"mode": "disco"})")
                                          << "orvo/board/display" << "mode" << QVariant(QStringLiteral("manual"));
    QTest::newRow("mute") << "orvo/board/audio/set" << QByteArray(R"({"mute": true})")
                          << "orvo/board/audio" << "mute" << QVariant(true);
}

void Tst_Simulator::boardRequests()
{
    QFETCH(QString, request);
    QFETCH(QByteArray, payload);
    QFETCH(QString, answer);
    QFETCH(QString, path);
    QFETCH(QVariant, expected);

    QCOMPARE(at(ask(request, payload, answer), path).toVariant(), expected);
}

void Tst_Simulator::ledAndBuzzerRequestsLogged()
{
    // The program's VALID pattern, as its board proxy sends it.
    m_peer->publish(QStringLiteral("orvo/board/led/play/request/1"),
                    R"({"repeat": 3, "steps": [{"color": {"b": 0, "g": 255, "r": 0}, "duration": 100},
                                               {"color": {"b": 0, "g": 0, "r": 0}, "duration": 50}]})");
    m_peer->publish(QStringLiteral("orvo/board/led/off/request/1"), QByteArray());
    m_peer->publish(QStringLiteral("orvo/board/buzzer/play/request/1"), R"({"offMsec": 200, "onMsec": 100, "repeat": 3})");
    m_peer->publish(QStringLiteral("orvo/board/led/play/request/1"), R"({"colour": "green"})");
    QTRY_VERIFY(m_sim->logged(QStringLiteral("LEDs play 3 x [#00ff00 100 ms, #000000 50 ms]")));
    QTRY_VERIFY(m_sim->logged(QStringLiteral("LEDs off")));
    QTRY_VERIFY(m_sim->logged(QStringLiteral("buzzer on 100 ms, off 200 ms, repeat 3")));
    QTRY_VERIFY(m_sim->logged(QStringLiteral("refused, expects \"repeat\" and \"steps\"")));
}

void Tst_Simulator::ethernetConfig_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("configAddress");
    QTest::addColumn<QString>("liveAddress");

    // As the Ethernet proxy's save sends it.
    QTest::newRow("manual") << QByteArray(R"({"interface": "eth0", "method": "manual", "address": "10.1.2.3",
                                            "netmask": "255.255.0.0", "gateway": "10.1.0.1", "dns0": "10.1.0.1", "dns1": ""})")
                            << "manual" << "10.1.2.3" << "10.1.2.3";
    QTest::newRow("auto clears the fields") << QByteArray(R"({"interface": "eth0", "method": "auto", "address": "",
                                                            "netmask": "", "gateway": "", "dns0": "", "dns1": ""})")
                                            << "auto" << "" << "192.168.31.57";
    // Refused: the stored configuration comes back, so the screen drops the bad edit.
    QTest::newRow("bad address") << QByteArray(R"({"interface": "eth0", "method": "manual", "address": "300.1.1.1",
                                                 "netmask": "255.255.255.0"})")
                                 << "auto" << "" << "";
    QTest::newRow("missing netmask") << QByteArray(R"({"interface": "eth0", "method": "manual", "address": "10.1.2.3"})")
                                     << "auto" << "" << "";
    QTest::newRow("address not a string") << QByteArray(R"({"interface": "eth0", "method": "manual", "address": 10})")
                                          << "auto" << "" << "";
}

void Tst_Simulator::ethernetConfig()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, method);
    QFETCH(QString, configAddress);
    QFETCH(QString, liveAddress);

    m_peer->takeAll();
    m_peer->publish(QStringLiteral("orvo/network/ethernet/config/set"), request);
    const QJsonObject config = object(m_peer->waitFor(QStringLiteral("orvo/network/ethernet/config"), 3000));
    QCOMPARE(config.value(QStringLiteral("method")).toString(), method);
    QCOMPARE(config.value(QStringLiteral("address")).toString(), configAddress);
    QCOMPARE(config.value(QStringLiteral("interface")).toString(), QStringLiteral("eth0"));
    if (liveAddress.isEmpty()) {
        // Nothing applied, so the live address is not announced again.
        QVERIFY(m_peer->waitFor(QStringLiteral("orvo/network/ethernet/state"), 300).isNull());
        return;
    }
    const QJsonObject state = object(m_peer->waitFor(QStringLiteral("orvo/network/ethernet/state"), 3000));
    QCOMPARE(at(state, QStringLiteral("ipv4.address")).toString(), liveAddress);
    const QJsonObject status = object(m_peer->waitFor(QStringLiteral("orvo/network/status"), 3000));
    QCOMPARE(at(status, QStringLiteral("primaryConnection.ipv4.address")).toString(), liveAddress);
}

void Tst_Simulator::ntpConfigAndSync()
{
    const QString status = QStringLiteral("orvo/device/clock/ntp/status");
    const QString config = QStringLiteral("orvo/device/clock/ntp/config");

    m_peer->takeAll();
    m_peer->publish(QStringLiteral("orvo/device/clock/ntp/config/set"), R"({"enabled": false, "server": "time.depot"})");
    QCOMPARE(object(m_peer->waitFor(config, 3000)), (QJsonObject { { "enabled", false }, { "server", "time.depot" } }));
    QCOMPARE(object(m_peer->waitFor(status, 3000)), (QJsonObject { { "enabled", false }, { "synced", false } }));

    // Disabled NTP cannot synchronise.
    m_peer->publish(QStringLiteral("orvo/device/clock/ntp/sync"), QByteArray());
    QCOMPARE(object(m_peer->waitFor(status, 3000)).value(QStringLiteral("synced")).toBool(), false);
    QVERIFY(m_peer->waitFor(status, 200).isNull());

    // Enabled: not synchronised at once, synchronised one step later.
    m_peer->publish(QStringLiteral("orvo/device/clock/ntp/config/set"), R"({"enabled": true, "server": "time.depot"})");
    QCOMPARE(object(m_peer->waitFor(config, 3000)).value(QStringLiteral("enabled")).toBool(), true);
    QCOMPARE(object(m_peer->waitFor(status, 3000)).value(QStringLiteral("synced")).toBool(), false);
    QCOMPARE(object(m_peer->waitFor(status, 3000)), (QJsonObject { { "enabled", true }, { "synced", true } }));

    m_peer->publish(QStringLiteral("orvo/device/clock/ntp/sync"), QByteArray());
    QCOMPARE(object(m_peer->waitFor(status, 3000)).value(QStringLiteral("synced")).toBool(), false);
    QCOMPARE(object(m_peer->waitFor(status, 3000)).value(QStringLiteral("synced")).toBool(), true);

    // A request with wrong types changes nothing and the configuration is sent back.
    m_peer->publish(QStringLiteral("orvo/device/clock/ntp/config/set"), R"({"enabled": "yes", "server": 1})");
    QCOMPARE(object(m_peer->waitFor(config, 3000)), (QJsonObject { { "enabled", true }, { "server", "time.depot" } }));
}

void Tst_Simulator::softwareCheckAndInstall()
{
    m_peer->takeAll();
    // Install with nothing pending is refused; the device status is repeated.
    m_peer->publish(QStringLiteral("orvo/device/update/software/install"), QByteArray());
    QCOMPARE(at(object(m_peer->waitFor(QStringLiteral("orvo/device/status"), 3000)),
                QStringLiteral("update.software.pending")).toString(), QString());
    QCOMPARE(m_peer->count(QStringLiteral("orvo/device/update/software/progress")), 0);

    m_peer->publish(QStringLiteral("orvo/device/software/check"), QByteArray());
    const QJsonObject found = object(m_peer->waitFor(QStringLiteral("orvo/device/update/software/status"), 3000));
    QCOMPARE(found.value(QStringLiteral("pending")).toString(), QStringLiteral("1.5.0"));
    const QString before = found.value(QStringLiteral("current")).toString();
    QCOMPARE(at(object(m_peer->waitFor(QStringLiteral("orvo/device/status"), 3000)),
                QStringLiteral("update.software.pending")).toString(), QStringLiteral("1.5.0"));

    m_peer->publish(QStringLiteral("orvo/device/update/software/install"), QByteArray());
    QList<QJsonObject> progress;
    while (progress.isEmpty() || progress.last().value(QStringLiteral("message")).toString().contains(QLatin1Char('/'))
           || progress.last().value(QStringLiteral("progress")).toInt() < 100) {
        const QByteArray next = m_peer->waitFor(QStringLiteral("orvo/device/update/software/progress"), 3000);
        QVERIFY(!next.isNull());
        progress << object(next);
        QVERIFY(progress.size() < 50);
    }
    // Download steps carry "done/total" (the proxy shows "Downloading"), then install steps
    // carry none ("Installing"); every step names the version.
    QVERIFY(progress.first().value(QStringLiteral("message")).toString().contains(QLatin1Char('/')));
    for (const QJsonObject& step : progress)
        QCOMPARE(step.value(QStringLiteral("version")).toString(), QStringLiteral("1.5.0"));
    int previous = -1;
    bool installing = false;
    for (const QJsonObject& step : progress) {
        const bool download = step.value(QStringLiteral("message")).toString().contains(QLatin1Char('/'));
        QVERIFY(!(installing && download));
        if (!download && !installing)
            previous = -1;
        installing = installing || !download;
        QVERIFY(step.value(QStringLiteral("progress")).toInt() > previous);
        previous = step.value(QStringLiteral("progress")).toInt();
    }
    QVERIFY(installing);

    const QJsonObject after = object(m_peer->waitFor(QStringLiteral("orvo/device/status"), 3000));
    QCOMPARE(at(after, QStringLiteral("update.software.current")).toString(), QStringLiteral("1.5.0"));
    QCOMPARE(at(after, QStringLiteral("update.software.pending")).toString(), QString());
    QVERIFY(before != QLatin1String("1.5.0"));

    // The next check finds the following version.
    m_peer->takeAll();
    m_peer->publish(QStringLiteral("orvo/device/software/check"), QByteArray());
    QCOMPARE(object(m_peer->waitFor(QStringLiteral("orvo/device/update/software/status"), 3000))
                 .value(QStringLiteral("pending")).toString(),
             QStringLiteral("1.6.0"));
}

void Tst_Simulator::inspectorRequests()
{
    const QString audio = QStringLiteral("orvo/inspector/audio");
    QCOMPARE(at(ask(QStringLiteral("orvo/inspector/audio/set"), R"({"internal": {"volume": 35}})", audio),
                QStringLiteral("internal.volume")).toInt(), 35);
    QCOMPARE(at(ask(QStringLiteral("orvo/inspector/audio/set"), R"({"internal": {"volume": 150}})", audio),
                QStringLiteral("internal.volume")).toInt(), 100);
    QCOMPARE(at(ask(QStringLiteral("orvo/inspector/audio/set"), R"({"internal": {"volume": "loud"}})", audio),
                QStringLiteral("internal.volume")).toInt(), 100);

    m_peer->publish(QStringLiteral("orvo/inspector/audio/play"),
                    R"({"device": "internal", "filepath": "/opt/orvo/vovadudozad/Valid.wav"})");
    m_peer->publish(QStringLiteral("orvo/inspector/power/reboot/request/1"), QByteArray());
    m_peer->publish(QStringLiteral("orvo/inspector/power/shutdown/request/1"), QByteArray());
    QTRY_VERIFY(m_sim->logged(QStringLiteral("playing /opt/orvo/vovadudozad/Valid.wav on 'internal' at 100%")));
    QTRY_VERIFY(m_sim->logged(QStringLiteral("REBOOT requested")));
    QTRY_VERIFY(m_sim->logged(QStringLiteral("POWER-OFF requested")));
    QVERIFY(command(QStringLiteral("show")).contains(QStringLiteral("last sound /opt/orvo/vovadudozad/Valid.wav")));
}

void Tst_Simulator::tapsAndScansCarryTransactions_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("denyId");
    QTest::addColumn<QString>("detailPath");   // must be present in the transaction

    QTest::newRow("e-purse valid") << "tap valid" << "orvo/blm/rfid/scanned" << true << 2 << 0 << "card.balanceAfter";
    QTest::newRow("capped e-purse") << "tap valid 15" << "orvo/blm/rfid/scanned" << true << 15 << 0 << "card.balanceBefore";
    QTest::newRow("journeys") << "tap valid 5" << "orvo/blm/rfid/scanned" << true << 5 << 0 << "card.storedJourneys.after";
    QTest::newRow("journeys capped") << "tap valid 16" << "orvo/blm/rfid/scanned" << true << 16 << 0
                                     << "card.storedJourneys.activationTimestamp";
    QTest::newRow("transfer") << "tap valid 12" << "orvo/blm/rfid/scanned" << true << 12 << 0
                              << "card.storedJourneys.transferRemainingMin";
    QTest::newRow("period pass") << "tap valid 8" << "orvo/blm/rfid/scanned" << true << 8 << 0 << "card.periodPass.remainingDays";
    QTest::newRow("transfer on e-purse") << "tap valid 14" << "orvo/blm/rfid/scanned" << true << 14 << 0
                                         << "card.ePurse.transferRemainingMin";
    QTest::newRow("already validated") << "tap 207 5" << "orvo/blm/rfid/scanned" << false << 5 << 207 << "card.storedJourneys.after";
    QTest::newRow("no balance") << "tap 205" << "orvo/blm/rfid/scanned" << false << 2 << 205 << "card.balanceAfter";
    QTest::newRow("barcode valid") << "scan valid" << "orvo/blm/barcode/scanned" << true << 0 << 0 << "barcode.fromStopGroupName";
    QTest::newRow("barcode expired") << "scan 101" << "orvo/blm/barcode/scanned" << false << 0 << 101 << "barcode.toStopGroupName";
}

void Tst_Simulator::tapsAndScansCarryTransactions()
{
    QFETCH(QString, line);
    QFETCH(QString, topic);
    QFETCH(bool, valid);
    QFETCH(int, type);
    QFETCH(int, denyId);
    QFETCH(QString, detailPath);

    enableReaders();
    QVERIFY(!command(line).startsWith(QLatin1String("error")));
    const QJsonObject message = object(m_peer->waitFor(topic, 3000));
    const QJsonObject transaction = message.value(QStringLiteral("transaction")).toObject();
    QCOMPARE(transaction.value(QStringLiteral("result")).toBool(), valid);
    QCOMPARE(transaction.value(QStringLiteral("type")).toInt(), type);
    QCOMPARE(at(transaction, QStringLiteral("denyReason.id")).toInt(), denyId);
    QVERIFY(!transaction.value(QStringLiteral("fareProductName")).toString().isEmpty());
    QVERIFY(!at(transaction, detailPath).isUndefined());

    if (topic.contains(QLatin1String("rfid"))) {
        // The card enters the field before the result and leaves it after.
        const QJsonObject found = object(m_peer->waitFor(QStringLiteral("orvo/rfid/card/found"), 1000));
        QCOMPARE(found.value(QStringLiteral("type")).toInt(), 256);
        QVERIFY(!found.value(QStringLiteral("uid")).toString().isEmpty());
        QVERIFY(!m_peer->waitFor(QStringLiteral("orvo/rfid/card/removed"), 3000).isNull());
    }
}

void Tst_Simulator::taps_keepBalancesConsistent()
{
    enableReaders();
    const QString scanned = QStringLiteral("orvo/blm/rfid/scanned");
    QList<QJsonObject> cards;
    for (const char* line : { "tap valid 2", "tap 205 2", "tap valid 2", "tap valid 5", "tap 207 5", "tap valid 5" }) {
        QVERIFY(!command(QLatin1String(line)).startsWith(QLatin1String("error")));
        cards << object(m_peer->waitFor(scanned, 3000)).value(QStringLiteral("transaction")).toObject()
                     .value(QStringLiteral("card")).toObject();
    }
    const auto balance = [](const QJsonObject& card, const char* key) { return card.value(QLatin1String(key)).toInt(); };
    // A valid tap charges the fare; a refused one charges nothing; the next tap starts where
    // the last one ended.
    QCOMPARE(balance(cards[0], "balanceBefore") - balance(cards[0], "balanceAfter"), 120);
    QCOMPARE(balance(cards[1], "balanceBefore"), balance(cards[0], "balanceAfter"));
    QCOMPARE(balance(cards[1], "balanceAfter"), balance(cards[1], "balanceBefore"));
    QCOMPARE(balance(cards[2], "balanceBefore"), balance(cards[1], "balanceAfter"));
    const auto journeys = [](const QJsonObject& card) {
        return card.value(QStringLiteral("storedJourneys")).toObject().value(QStringLiteral("after")).toInt();
    };
    QCOMPARE(journeys(cards[4]), journeys(cards[3]));
    QCOMPARE(journeys(cards[5]), journeys(cards[3]) - 1);
}

void Tst_Simulator::tapRefusedWhileReaderIdle()
{
    // Nobody enabled the readers: a real reader reads nothing.
    QVERIFY(command(QStringLiteral("tap valid")).startsWith(QLatin1String("error: the RFID reader is idle")));
    QVERIFY(command(QStringLiteral("scan valid")).startsWith(QLatin1String("error: the barcode reader is disabled")));
    enableReaders();
    QCOMPARE(command(QStringLiteral("service down")), QStringLiteral("validation service down"));
    QVERIFY(command(QStringLiteral("tap valid")).startsWith(QLatin1String("error: the validation service is down")));
    QVERIFY(m_peer->waitFor(QStringLiteral("orvo/blm/rfid/scanned"), 300).isNull());
    QVERIFY(m_peer->waitFor(QStringLiteral("orvo/blm/barcode/scanned"), 10).isNull());
    QCOMPARE(m_peer->count(QStringLiteral("orvo/rfid/card/found")), 0);
}

void Tst_Simulator::validatorProxyReadsTheStatus_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("reason");

    QTest::newRow("online") << QStringList { QStringLiteral("publish") } << "online" << "" << "";
    QTest::newRow("init") << QStringList { QStringLiteral("state init on") } << "init" << "" << "";
    QTest::newRow("service down") << QStringList { QStringLiteral("service down") } << "offline" << "#0002" << "BLM service down";
    QTest::newRow("RFID updating") << QStringList { QStringLiteral("rfid updating on") } << "offline" << "#0003"
                                   << "RFID firmware is updating";
    QTest::newRow("RFID broken") << QStringList { QStringLiteral("state hasRfid off") } << "offline" << "#0004"
                                 << "RFID is not operational";
    QTest::newRow("no route") << QStringList { QStringLiteral("state hasRoute off") } << "out-of-service" << "#0006" << "No route";
    QTest::newRow("NTP") << QStringList { QStringLiteral("state hasNtp off") } << "offline" << "#0007" << "NTP not synchronized";
    QTest::newRow("no barcode") << QStringList { QStringLiteral("state hasQr off") } << "degraded" << "#0005"
                                << "Barcode not operational";
    QTest::newRow("no OBC and no barcode") << QStringList { QStringLiteral("state hasQr off"), QStringLiteral("state hasObu off") }
                                           << "degraded" << "#0005" << "OBC lost,Barcode not operational";
    QTest::newRow("back up") << QStringList { QStringLiteral("service down"), QStringLiteral("service up") } << "online" << "" << "";
}

void Tst_Simulator::validatorProxyReadsTheStatus()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, status);
    QFETCH(QString, code);
    QFETCH(QString, reason);

    // The program's own validator proxy on its own connection is the judge of what the
    // simulator says.
    manager::MqttClient client;
    client.setPort(m_broker.port());
    client.setRetryMillis(200);
    manager::Validator validator(client, QStringLiteral("orvo/blm"));
    client.connect();
    QTRY_VERIFY(client.isConnected());
    QVERIFY(m_peer->sync(2000));
    QCOMPARE(command(QStringLiteral("publish")), QStringLiteral("every service sent its state"));
    QTRY_COMPARE(validator.status(), QStringLiteral("online"));
    QVERIFY(!validator.version().isEmpty());
    QVERIFY(!validator.route().isEmpty());

    for (const QString& line : lines)
        QVERIFY2(!command(line).startsWith(QLatin1String("error")), qPrintable(line));
    QTRY_COMPARE(validator.status(), status);
    QTRY_COMPARE(validator.reasonCode(), code);
    QTRY_COMPARE(validator.reason(), reason);
}

void Tst_Simulator::validatorProxyReadsATap()
{
    manager::MqttClient client;
    client.setPort(m_broker.port());
    client.setRetryMillis(200);
    manager::Validator validator(client, QStringLiteral("orvo/blm"));
    QVariantMap result;
    QStringList cards;
    connect(&validator, &manager::Validator::ticketValidated, this,
            [&result](const Transaction& transaction) { result = transaction.toMap(); });
    connect(&validator, &manager::Validator::cardDetected, this,
            [&cards](const QString&, const QString& type) { cards << type; });
    client.connect();
    QTRY_VERIFY(client.isConnected());
    QCOMPARE(command(QStringLiteral("publish")), QStringLiteral("every service sent its state"));
    QTRY_COMPARE(validator.status(), QStringLiteral("online"));

    // The proxy switches the reader on itself, as the program does when it is online.
    validator.enableRfid();
    QTRY_VERIFY(command(QStringLiteral("show")).contains(QStringLiteral("RFID reader Searching")));
    QVERIFY(command(QStringLiteral("tap valid 2")).startsWith(QLatin1String("card tapped")));
    QTRY_VERIFY(!result.isEmpty());
    QCOMPARE(result.value(QStringLiteral("valid")).toBool(), true);
    QCOMPARE(result.value(QStringLiteral("fareProduct")).toString(), QStringLiteral("E-purse"));
    QCOMPARE(result.value(QStringLiteral("details")).toMap().value(QStringLiteral("deducted")).toDouble(), 1.2);
    QCOMPARE(cards, QStringList { QStringLiteral("MIFARE DESFire") });

    result.clear();
    QVERIFY(command(QStringLiteral("tap 207 5")).startsWith(QLatin1String("card tapped")));
    QTRY_VERIFY(!result.isEmpty());
    QCOMPARE(result.value(QStringLiteral("denyReasonId")).toInt(), 207);
}

void Tst_Simulator::ignitionSendsEventAndStatus()
{
    m_peer->takeAll();
    QCOMPARE(command(QStringLiteral("ignition off")), QStringLiteral("ignition off"));
    QCOMPARE(object(m_peer->waitFor(QStringLiteral("orvo/board/event"), 3000)),
             (QJsonObject { { "name", "IgnitionChanged" }, { "data", 0 } }));
    QCOMPARE(at(object(m_peer->waitFor(QStringLiteral("orvo/board/status"), 3000)), QStringLiteral("device.ignition")).toBool(),
             false);
    QCOMPARE(command(QStringLiteral("ignition on")), QStringLiteral("ignition on"));
    QCOMPARE(object(m_peer->waitFor(QStringLiteral("orvo/board/event"), 3000)).value(QStringLiteral("data")).toInt(), 1);
    QVERIFY(command(QStringLiteral("ignition maybe")).startsWith(QLatin1String("error: usage: ignition")));
}

void Tst_Simulator::maintenanceBarcode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("obc");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("address");

    QTest::newRow("both parts by default") << "maint" << "mqtt://validator:onboard@192.168.31.10:1883" << "manual" << "10.20.30.40";
    QTest::newRow("OBC only") << "maint obc mqtt://10.9.9.9:1884" << "mqtt://10.9.9.9:1884" << "" << "";
    QTest::newRow("automatic addressing") << "maint eth auto" << "" << "auto" << "";
    QTest::newRow("manual addressing") << "maint eth manual 10.1.1.5 255.255.255.0 10.1.1.1" << "" << "manual" << "10.1.1.5";
    QTest::newRow("manual without mask") << "maint eth manual 10.1.1.5" << "" << "" << "";
    QTest::newRow("unknown part") << "maint wifi on" << "" << "" << "";
}

void Tst_Simulator::maintenanceBarcode()
{
    QFETCH(QString, line);
    QFETCH(QString, obc);
    QFETCH(QString, method);
    QFETCH(QString, address);

    const QString reply = command(line);
    const QByteArray payload = m_peer->waitFor(QStringLiteral("orvo/blm/barcode/maintenance/scanned"), obc.isEmpty() && method.isEmpty() ? 300 : 3000);
    if (obc.isEmpty() && method.isEmpty()) {
        QVERIFY(reply.startsWith(QLatin1String("error: ")));
        QVERIFY(payload.isNull());
        return;
    }
    const QJsonObject content = object(payload);
    QCOMPARE(at(content, QStringLiteral("validator.obc")).toString(), obc);
    QCOMPARE(at(content, QStringLiteral("network.eth0.method")).toString(), method);
    QCOMPARE(at(content, QStringLiteral("network.eth0.address")).toString(), address);
    QCOMPARE(content.contains(QStringLiteral("validator")), !obc.isEmpty());
    QCOMPARE(content.contains(QStringLiteral("network")), !method.isEmpty());
}

void Tst_Simulator::badRequestsKeepState_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("garbage") << "orvo/blm/config/set" << QByteArray("not json {");
    QTest::newRow("array") << "orvo/blm/config/set" << QByteArray("[1, 2]");
    QTest::newRow("scalar") << "orvo/board/config/set" << QByteArray("42");
    QTest::newRow("empty config set") << "orvo/blm/config/set" << QByteArray();
    QTest::newRow("wrong types") << "orvo/board/power/set" << QByteArray(R"({"display": "off", "usbHub": 0})");
    QTest::newRow("huge") << "orvo/network/ethernet/config/set"
                          << (QByteArray(R"({"method": "manual", "address": ")") + QByteArray(1024 * 1024, 'x') + "\"}");
    QTest::newRow("deeply nested") << "orvo/inspector/audio/set"
                                   << (QByteArray(100000, '[') + QByteArray(100000, ']'));
    QTest::newRow("nested objects") << "orvo/device/clock/ntp/config/set"
                                    << (QByteArray().append(QByteArray("{\"a\":").repeated(5000)) + "1" + QByteArray(5000, '}'));
    QTest::newRow("control topic noise") << "orvo/sim/command" << QByteArray(70000, '\xff');
}

void Tst_Simulator::badRequestsKeepState()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);

    const QString before = command(QStringLiteral("show"));
    const QJsonObject config = ask(QStringLiteral("orvo/blm/config/get"), "{ }", QStringLiteral("orvo/blm/config"));
    const QJsonObject power = ask(QStringLiteral("orvo/board/power/get"), "{}", QStringLiteral("orvo/board/power"));
    const QJsonObject ethernet = ask(QStringLiteral("orvo/network/ethernet/config/get"), "{}",
                                     QStringLiteral("orvo/network/ethernet/config"));

    m_peer->publish(topic, payload);
    // Still alive and answering, with everything as it was.
    QCOMPARE(ask(QStringLiteral("orvo/blm/config/get"), "{ }", QStringLiteral("orvo/blm/config")), config);
    QCOMPARE(ask(QStringLiteral("orvo/board/power/get"), "{}", QStringLiteral("orvo/board/power")), power);
    QCOMPARE(ask(QStringLiteral("orvo/network/ethernet/config/get"), "{}", QStringLiteral("orvo/network/ethernet/config")),
             ethernet);
    QCOMPARE(command(QStringLiteral("show")), before);
    QCOMPARE(m_sim->process.state(), QProcess::Running);
    // The log names the refusal on one short line, never the whole payload.
    for (const QByteArray& line : m_sim->log.split('\n'))
        QVERIFY2(line.size() < 1000, line.left(200).constData());
}

void Tst_Simulator::stdinCommandsAndQuit()
{
    m_sim->process.write("help\n");
    QTRY_VERIFY(m_sim->out.contains("tap valid|<deny id> [type]"));
    m_sim->process.write("frobnicate\nstate hasRoute of");
    QTRY_VERIFY(m_sim->out.contains("error: unknown command 'frobnicate' (type help)"));
    // The rest of a line arrives later: commands are whole lines, so the first half alone
    // never ran as a command of its own.
    m_peer->takeAll();
    m_sim->process.write("f\n");
    QTRY_VERIFY(m_sim->out.contains("state hasRoute off"));
    QVERIFY(!m_sim->out.contains("usage: state"));
    QCOMPARE(at(object(m_peer->waitFor(QStringLiteral("orvo/blm/status"), 3000)), QStringLiteral("state.hasRoute")).toBool(),
             false);

    m_sim->process.write("quit\n");
    QVERIFY(m_sim->process.waitForFinished(10000));
    QCOMPARE(m_sim->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_sim->process.exitCode(), 0);
}

void Tst_Simulator::signalAndEndOfInputStop_data()
{
    QTest::addColumn<int>("signal");   // 0: close standard input
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("terminate") << int(SIGTERM);
    QTest::newRow("end of input") << 0;
}

void Tst_Simulator::signalAndEndOfInputStop()
{
    QFETCH(int, signal);
    if (signal)
        ::kill(pid_t(m_sim->process.processId()), signal);
    else
        m_sim->process.closeWriteChannel();
    QVERIFY(m_sim->process.waitForFinished(10000));
    // A clean exit: sanitizer reports would make it non-zero.
    QCOMPARE(m_sim->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_sim->process.exitCode(), 0);
    QVERIFY(m_sim->logged(QStringLiteral("[Sim] stopping")));
}

void Tst_Simulator::demoWalksEveryStepAndExits()
{
    // A simulator of its own that runs the demo; the peer switches the readers on once it is
    // up, as the program does.
    delete m_sim;
    m_sim = nullptr;
    SimProcess demo;
    m_peer->takeAll();
    demo.start(m_broker.port(), { QStringLiteral("--demo"), QStringLiteral("--exit-after-demo"),
                                  QStringLiteral("--demo-pause-ms"), QStringLiteral("150") });
    QVERIFY(!m_peer->waitFor(QStringLiteral("orvo/blm/status"), 5000).isNull());
    m_peer->publish(QStringLiteral("orvo/rfid/enable"), R"({"autoread": true})");
    m_peer->publish(QStringLiteral("orvo/barcode/enable"), QByteArray());
    // It waits for the program to come online before the first step: a command answered after
    // the readers were switched on shows the demo has seen them, and has not begun.
    m_peer->publish(QStringLiteral("orvo/sim/command"), "show");
    QVERIFY(!m_peer->waitFor(QStringLiteral("orvo/sim/command/reply"), 5000).isNull());
    QCoreApplication::processEvents();
    QVERIFY(!demo.logged(QStringLiteral("[Demo] step 1/")));
    m_peer->publish(QStringLiteral("orvo/ui/status"), R"({"service": true, "technician": false})");
    demo.process.closeWriteChannel();   // no terminal: the demo still runs to its end
    // The event loop runs meanwhile, so the peer collects what the steps publish.
    QTRY_VERIFY_WITH_TIMEOUT(demo.process.state() == QProcess::NotRunning, 60000);
    QCOMPARE(demo.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.process.exitCode(), 0);
    QVERIFY2(demo.logged(QStringLiteral("[Demo] step 19/19: ignition on")), demo.log.right(2000).constData());
    QVERIFY(demo.logged(QStringLiteral("[Demo] finished")));
    // The steps reached the broker: results, the route loss and the ignition.
    QTRY_COMPARE(m_peer->count(QStringLiteral("orvo/board/event")), 2);
    QCOMPARE(m_peer->count(QStringLiteral("orvo/blm/rfid/scanned")), 5);
    QCOMPARE(m_peer->count(QStringLiteral("orvo/blm/barcode/scanned")), 1);
    QCOMPARE(m_peer->count(QStringLiteral("orvo/blm/rfid/retry")), 1);
}

void Tst_Simulator::programOnlineTriggersState()
{
    // The program's validator proxy asks for nothing after it connects; its own status
    // message is the simulator's cue to speak up.
    m_peer->takeAll();
    m_peer->publish(QStringLiteral("orvo/ui/status"), R"({"technician": false, "service": true})");
    QVERIFY(!m_peer->waitFor(QStringLiteral("orvo/blm/status"), 3000).isNull());
    QVERIFY(!m_peer->waitFor(QStringLiteral("orvo/network/status"), 3000).isNull());
    m_peer->takeAll();
    m_peer->publish(QStringLiteral("orvo/ui/status"), R"({"service": false})");
    m_peer->publish(QStringLiteral("orvo/ui/status"), "{{{");
    QVERIFY(m_peer->waitFor(QStringLiteral("orvo/blm/status"), 500).isNull());
}

void Tst_Simulator::networkStatusRepeatsUnasked()
{
    // The network proxy never asks for the status: the service must repeat it by itself.
    delete m_sim;
    m_sim = nullptr;
    SimProcess sim;
    sim.start(m_broker.port(), { QStringLiteral("--network-status-ms"), QStringLiteral("100") });
    QVERIFY(!m_peer->waitFor(QStringLiteral("orvo/inspector/audio"), 10000).isNull());
    m_peer->takeAll();
    QTRY_VERIFY(m_peer->count(QStringLiteral("orvo/network/status")) >= 3);
    QCOMPARE(m_peer->count(QStringLiteral("orvo/blm/status")), 0);
}

QTEST_GUILESS_MAIN(Tst_Simulator)
#include "tst_simulator.moc"
