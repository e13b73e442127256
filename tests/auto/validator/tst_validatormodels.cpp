#include "sam.h"
#include "validatorbarcode.h"
#include "validatorconfig.h"
#include "validatorrfid.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

QJsonObject json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    Q_ASSERT(document.isObject());
    return document.object();
}

// Counts every signal of one object, by name, in declaration order.
class SignalLog
{
public:
    explicit SignalLog(QObject* watched)
    {
        const QMetaObject* meta = watched->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            m_spies.append(new QSignalSpy(watched, QByteArray("2" + method.methodSignature())));
            m_names.append(method.name());
        }
    }
    ~SignalLog() { qDeleteAll(m_spies); }

    // Names of the signals emitted at least once, with their counts, e.g. "stateChanged=1".
    QStringList counts() const
    {
        QStringList result;
        for (int i = 0; i < m_spies.size(); ++i) {
            if (m_spies.at(i)->count() > 0)
                result << QString::fromLatin1(m_names.at(i)) + '='
                        + QString::number(m_spies.at(i)->count());
        }
        return result;
    }
    void clear()
    {
        for (QSignalSpy* spy : qAsConst(m_spies))
            spy->clear();
    }

private:
    QList<QSignalSpy*> m_spies;
    QList<QByteArray> m_names;
};

} // namespace

class Tst_ValidatorModels : public QObject
{
    Q_OBJECT

private slots:
    void mapState_data();
    void mapState();
    void rfidStatusGroupOnly();
    void rfidIdentityGroupOnly();
    void rfidNeitherGroup();
    void rfidStateAndEnabledSignals();
    void rfidSlots();
    void rfidSamsReplacedEveryStatus();
    void rfidSamsRemoved();
    void rfidWrongTypes();
    void samFromJson();
    void samProduction_data();
    void samProduction();
    void barcodePartialUpdates();
    void configSetters();
};

void Tst_ValidatorModels::mapState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("0") << 0 << "Init" << false;
    QTest::newRow("1") << 1 << "Idle" << false;
    QTest::newRow("2") << 2 << "Searching" << true;
    QTest::newRow("3") << 3 << "CardFound" << true;
    QTest::newRow("4") << 4 << "Updating" << false;
    QTest::newRow("5") << 5 << "Error" << false;
    QTest::newRow("6") << 6 << "Unknown" << false;
    QTest::newRow("7") << 7 << "Unknown" << false;
    QTest::newRow("-1") << -1 << "Unknown" << false;
}

void Tst_ValidatorModels::mapState()
{
    QFETCH(int, state);
    QFETCH(QString, name);
    QFETCH(bool, enabled);

    QCOMPARE(ValidatorRfid::mapState(state), name);
    ValidatorRfid rfid;
    rfid.fromJson(QJsonObject{{"state", state}});
    QCOMPARE(rfid.state(), name);
    QCOMPARE(rfid.enabled(), enabled);
}

void Tst_ValidatorModels::rfidStatusGroupOnly()
{
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"firmware": "2.1", "model": "R5", "manufacturer": "Acme",
                           "uid": "0A0B", "state": 5, "active": true, "error": "timeout",
                           "slots": [true], "sams": [{"slot": 1}]})"));
    QCOMPARE(rfid.firmware(), QString("2.1"));
    QVERIFY(rfid.active());

    SignalLog log(&rfid);
    rfid.fromJson(json(R"({"state": 2})"));
    QCOMPARE(rfid.state(), QString("Searching"));
    QVERIFY(rfid.enabled());
    QVERIFY(!rfid.active());
    QCOMPARE(rfid.error(), QString());
    QCOMPARE(rfid.numberOfSlots(), 0);
    QCOMPARE(rfid.sam(), nullptr);
    // Identity untouched.
    QCOMPARE(rfid.firmware(), QString("2.1"));
    QCOMPARE(rfid.model(), QString("R5"));
    QCOMPARE(rfid.manufacturer(), QString("Acme"));
    QCOMPARE(rfid.deviceUid(), QString("0A0B"));
    QCOMPARE(log.counts(), (QStringList{"activeChanged=1", "errorChanged=1", "stateChanged=1",
                                        "numberOfSlotsChanged=1", "samChanged=1",
                                        "enabledChanged=1"}));
}

void Tst_ValidatorModels::rfidIdentityGroupOnly()
{
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"firmware": "1.0", "model": "R5", "manufacturer": "Acme",
                           "state": 3, "active": true, "slots": [true, false],
                           "sams": [{"slot": 1}]})"));
    const SAM* sam = rfid.sam();
    QVERIFY(sam);

    SignalLog log(&rfid);
    rfid.fromJson(json(R"({"firmware": "1.1", "uid": "FF01"})"));
    QCOMPARE(rfid.firmware(), QString("1.1"));
    QCOMPARE(rfid.deviceUid(), QString("FF01"));
    // The rest of the group reads as empty: the group is applied as a whole.
    QCOMPARE(rfid.model(), QString());
    QCOMPARE(rfid.manufacturer(), QString());
    QCOMPARE(rfid.state(), QString("CardFound"));
    QVERIFY(rfid.active());
    QCOMPARE(rfid.numberOfSlots(), 2);
    QCOMPARE(rfid.sam(), sam);
    QCOMPARE(log.counts(), (QStringList{"firmwareChanged=1", "manufacturerChanged=1",
                                        "modelChanged=1", "deviceUidChanged=1"}));
}

void Tst_ValidatorModels::rfidNeitherGroup()
{
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"firmware": "1.0", "state": 2, "sams": [{"slot": 1}]})"));
    const SAM* sam = rfid.sam();

    SignalLog log(&rfid);
    rfid.fromJson(json(R"({"active": false, "error": "x", "model": "M", "slots": [], "sams": []})"));
    rfid.fromJson(QJsonObject());
    QCOMPARE(log.counts(), QStringList());
    QCOMPARE(rfid.sam(), sam);
    QCOMPARE(rfid.model(), QString());
}

void Tst_ValidatorModels::rfidStateAndEnabledSignals()
{
    ValidatorRfid rfid;
    QStringList order;
    connect(&rfid, &ValidatorRfid::stateChanged, this, [&] { order << "state:" + rfid.state(); });
    connect(&rfid, &ValidatorRfid::enabledChanged, this,
            [&] { order << QStringLiteral("enabled:%1").arg(rfid.enabled()); });

    rfid.setState("Searching");
    rfid.setState("CardFound"); // enabled stays true, still announced
    rfid.setState("CardFound"); // no change, nothing
    rfid.setState("Idle");
    QCOMPARE(order, (QStringList{"state:Searching", "enabled:1", "state:CardFound", "enabled:1",
                                 "state:Idle", "enabled:0"}));
}

void Tst_ValidatorModels::rfidSlots()
{
    ValidatorRfid rfid;
    QSignalSpy spy(&rfid, &ValidatorRfid::numberOfSlotsChanged);
    rfid.fromJson(json(R"({"state": 1, "slots": [true, false, true]})"));
    QCOMPARE(rfid.numberOfSlots(), 3);
    QCOMPARE(spy.count(), 1);
    // Announced on every status group, and non-booleans still count as (false) slots.
    rfid.fromJson(json(R"({"state": 1, "slots": [1, "x", null]})"));
    QCOMPARE(rfid.numberOfSlots(), 3);
    QCOMPARE(spy.count(), 2);
    rfid.fromJson(json(R"({"state": 1, "slots": {"a": true}})"));
    QCOMPARE(rfid.numberOfSlots(), 0);
}

void Tst_ValidatorModels::rfidSamsReplacedEveryStatus()
{
    ValidatorRfid rfid;
    QSignalSpy spy(&rfid, &ValidatorRfid::samChanged);
    const QJsonObject status = json(R"({"state": 2, "sams": [
        {"slot": 1, "name": "first", "enabled": true},
        {"slot": 2, "name": "second"}]})");

    rfid.fromJson(status);
    QPointer<SAM> first = rfid.sam();
    QVERIFY(first);
    QCOMPARE(first->name(), QString("first"));
    QCOMPARE(first->slot(), 1);
    QCOMPARE(first->parent(), &rfid);

    rfid.fromJson(status);
    QPointer<SAM> second = rfid.sam();
    QCOMPARE(spy.count(), 2);
    QVERIFY(second);
    QVERIFY(second != first);
    QCOMPARE(second->name(), QString("first"));

    // The replaced objects stay usable until the event loop runs (QML may still hold them).
    QVERIFY(first);
    QCOMPARE(first->name(), QString("first"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(second);
    QCOMPARE(rfid.findChildren<SAM*>().size(), 2);
}

void Tst_ValidatorModels::rfidSamsRemoved()
{
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"state": 2, "sams": [{"slot": 1}]})"));
    QPointer<SAM> sam = rfid.sam();
    QSignalSpy spy(&rfid, &ValidatorRfid::samChanged);

    // A status group without "sams" means no SAM is seated any more.
    rfid.fromJson(json(R"({"state": 2})"));
    QCOMPARE(rfid.sam(), nullptr);
    QCOMPARE(spy.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!sam);
    QVERIFY(rfid.findChildren<SAM*>().isEmpty());

    // Objects still waiting for their deferred deletion go with the reader.
    auto* reader = new ValidatorRfid;
    reader->fromJson(json(R"({"state": 2, "sams": [{"slot": 1}]})"));
    QPointer<SAM> pending = reader->sam();
    reader->fromJson(json(R"({"state": 2, "sams": []})"));
    delete reader;
    QVERIFY(!pending);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Tst_ValidatorModels::rfidWrongTypes()
{
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"firmware": 5, "model": ["x"], "uid": {}, "state": "2",
                           "active": "true", "error": 1, "sams": [1, "x", null]})"));
    QCOMPARE(rfid.firmware(), QString());
    QCOMPARE(rfid.model(), QString());
    QCOMPARE(rfid.deviceUid(), QString());
    QCOMPARE(rfid.state(), QString("Init"));
    QVERIFY(!rfid.active());
    QCOMPARE(rfid.error(), QString());
    // Each element becomes one SAM, read as an empty object when it is not one.
    QCOMPARE(rfid.findChildren<SAM*>().size(), 3);
    QCOMPARE(rfid.sam()->slot(), 0);
}

void Tst_ValidatorModels::samFromJson()
{
    SAM sam(json(R"({"slot": 2, "enabled": true, "unlocked": true, "atr": "3B8F",
                     "batch": "B7", "mode": "AV2", "name": "Operator", "production": "2019-07-15",
                     "uid": "04AA", "vendor": "NXQ", "version": "3.1"})"),
            nullptr);
    QCOMPARE(sam.slot(), 2);
    QVERIFY(sam.enabled());
    QVERIFY(sam.unlocked());
    QCOMPARE(sam.atr(), QString("3B8F"));
    QCOMPARE(sam.batch(), QString("B7"));
    QCOMPARE(sam.mode(), QString("AV2"));
    QCOMPARE(sam.name(), QString("Operator"));
    QCOMPARE(sam.production(), QDate(2019, 7, 15));
    QCOMPARE(sam.uid(), QString("04AA"));
    QCOMPARE(sam.vendor(), QString("NXQ"));
    QCOMPARE(sam.version(), QString("3.1"));

    // Only the values that differ are announced; missing keys read as the defaults.
    SignalLog log(&sam);
    sam.fromJson(json(R"({"slot": 2, "enabled": true, "unlocked": true, "atr": "3B8F",
                          "batch": "B7", "mode": "AV2", "name": "Operator",
                          "production": "2019-07-15", "uid": "04AA", "vendor": "NXQ",
                          "version": "3.2"})"));
    QCOMPARE(log.counts(), QStringList{"versionChanged=1"});
    log.clear();
    sam.fromJson(json(R"({"slot": 2})"));
    QCOMPARE(log.counts(), (QStringList{"enabledChanged=1", "unlockedChanged=1", "atrChanged=1",
                                        "batchChanged=1", "modeChanged=1", "nameChanged=1",
                                        "productionChanged=1", "uidChanged=1", "vendorChanged=1",
                                        "versionChanged=1"}));
    QVERIFY(!sam.production().isValid());
    QCOMPARE(sam.slot(), 2);

    const SAM empty(nullptr);
    QCOMPARE(empty.slot(), 0);
    QVERIFY(!empty.production().isValid());
}

void Tst_ValidatorModels::samProduction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");

    QTest::newRow("year-month-day") << "2019-07-15" << QDate(2019, 7, 15);
    QTest::newRow("day/month/year") << "15/07/2019" << QDate();
    QTest::newRow("no such day") << "2019-02-30" << QDate();
    QTest::newRow("date and time") << "2019-07-15T10:00:00Z" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void Tst_ValidatorModels::samProduction()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    const SAM sam(QJsonObject{{"production", text}}, nullptr);
    QCOMPARE(sam.production().isValid(), date.isValid());
    if (date.isValid())
        QCOMPARE(sam.production(), date);
}

void Tst_ValidatorModels::barcodePartialUpdates()
{
    ValidatorBarcode barcode;
    barcode.fromJson(json(R"({"active": true, "firmware": "4.0", "manufacturer": "Acme",
                              "model": "QR2"})"));
    QVERIFY(barcode.active());
    QVERIFY(!barcode.enabled());

    SignalLog log(&barcode);
    barcode.fromJson(json(R"({"enabled": true})"));
    QVERIFY(barcode.enabled());
    QVERIFY(barcode.active());
    QCOMPARE(barcode.firmware(), QString("4.0"));
    QCOMPARE(barcode.manufacturer(), QString("Acme"));
    QCOMPARE(barcode.model(), QString("QR2"));
    QCOMPARE(log.counts(), QStringList{"enabledChanged=1"});

    log.clear();
    barcode.fromJson(json(R"({"active": true, "enabled": true, "model": "QR2"})"));
    QCOMPARE(log.counts(), QStringList());

    // A present key of the wrong type reads as the default.
    barcode.fromJson(json(R"({"active": "yes", "firmware": 4})"));
    QVERIFY(!barcode.active());
    QCOMPARE(barcode.firmware(), QString());
    QCOMPARE(log.counts(), (QStringList{"activeChanged=1", "firmwareChanged=1"}));
}

void Tst_ValidatorModels::configSetters()
{
    ValidatorConfig config;
    SignalLog log(&config);
    QCOMPARE(config.passbackSecs(), 0);
    QVERIFY(!config.passbackQrEnabled());
    QVERIFY(config.obuUrl().isEmpty());

    config.setPassbackSecs(0);
    config.setPassbackQrEnabled(false);
    config.setObuUrl(QUrl());
    QCOMPARE(log.counts(), QStringList());

    config.setPassbackSecs(30);
    config.setPassbackSecs(30);
    config.setPassbackQrEnabled(true);
    config.setObuUrl(QUrl("mqtt://user:pw@10.0.0.5:1884"));
    config.setObuUrl(QUrl("mqtt://user:pw@10.0.0.5:1884"));
    QCOMPARE(log.counts(), (QStringList{"obuUrlChanged=1", "passbackSecsChanged=1",
                                        "passbackQrEnabledChanged=1"}));
    // A different password alone is a different URL.
    config.setObuUrl(QUrl("mqtt://user:other@10.0.0.5:1884"));
    QCOMPARE(log.counts().first(), QString("obuUrlChanged=2"));

    // The properties are writable from QML.
    QVERIFY(config.setProperty("passbackSecs", 45));
    QCOMPARE(config.passbackSecs(), 45);
}

QTEST_GUILESS_MAIN(Tst_ValidatorModels)
#include "tst_validatormodels.moc"
