#include <QTest>

#include "logcapture.h"
#include "payloadreader.h"

using manager::PayloadReader;

class Tst_PayloadReader : public QObject
{
    Q_OBJECT

private slots:
    void maskedHidesSecrets_data();
    void maskedHidesSecrets();
    void wrongKeysMakeOneBoundedLine_data();
    void wrongKeysMakeOneBoundedLine();
};

void Tst_PayloadReader::maskedHidesSecrets_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("masks");
    QTest::newRow("PIN and broker password")
        << QByteArray(R"({"gui":{"settingsPin":"2468"},"mqtt":{"password":"pw1","host":"10.1.1.1"}})")
        << QStringList{"2468", "pw1"} << QStringList{"10.1.1.1", "settingsPin", "password"} << 2;
    QTest::newRow("validation configuration")
        << QByteArray(R"({"blm":{"obu_password":"x:y@z","obu_username":"u"},"validator":{"passbackTime":"5"}})")
        << QStringList{"x:y@z"} << QStringList{"obu_username", "passbackTime"} << 1;
    QTest::newRow("any case, number value") << QByteArray(R"({"PIN":1234,"AdminPassword":"zz"})")
                                           << QStringList{"1234", "zz"} << QStringList{} << 2;
    QTest::newRow("inside an array") << QByteArray(R"([{"password":"abc"},{"user":"n"}])") << QStringList{"abc"}
                                     << QStringList{"user"} << 1;
    QTest::newRow("empty secret stays visible") << QByteArray(R"({"gui":{"settingsPin":""}})") << QStringList{}
                                                << QStringList{"settingsPin"} << 0;
    QTest::newRow("nothing secret is printed as sent") << QByteArray("{\"a\":1,   \"b\":\"pine\"}") << QStringList{}
                                                       << QStringList{"{\"a\":1,   \"b\":\"pine\"}"} << 0;
    QTest::newRow("escaped key") << QByteArray(R"({"pass\u0077ord":"qwerty"})") << QStringList{"qwerty"}
                                 << QStringList{} << 1;
    QTest::newRow("broken JSON, string") << QByteArray(R"({"mqtt":{"password":"se\"cret", "port":1)")
                                         << QStringList{"se\\\"cret", "cret"} << QStringList{"port"} << 1;
    QTest::newRow("broken JSON, number") << QByteArray(R"({"settingsPin": 97531,)") << QStringList{"97531"}
                                         << QStringList{} << 1;
    QTest::newRow("broken JSON, unterminated") << QByteArray(R"({"password":"abcdef)") << QStringList{"abcdef"}
                                               << QStringList{} << 1;
    // What a shell makes of an unquoted message, and other hand-typed forms.
    QTest::newRow("unquoted keys") << QByteArray("{gui:{settingsPin:515253}}") << QStringList{"515253"}
                                   << QStringList{"settingsPin"} << 1;
    QTest::newRow("single quotes") << QByteArray("{'mqtt':{'password':'Pw-4711','port':1883}}")
                                   << QStringList{"Pw-4711"} << QStringList{"'port':1883"} << 1;
    QTest::newRow("broken JSON, escaped key") << QByteArray(R"({"gui":{"settings\u0050in":"515253",)")
                                              << QStringList{"515253"} << QStringList{} << 1;
    QTest::newRow("key split by a line break") << QByteArray("{\"gui\":{\"settings\nPin\":\"515253\"}")
                                               << QStringList{"515253"} << QStringList{} << 1;
    QTest::newRow("key=value") << QByteArray("settingsPin=515253\nlocale=el_GR") << QStringList{"515253"}
                               << QStringList{"locale=el_GR"} << 1;
    QTest::newRow("URL with a password")
        << QByteArray(R"({"validator":{"obc":"mqtt://obu:Pw-4711@10.0.0.5:1883"}})") << QStringList{"Pw-4711"}
        << QStringList{"mqtt://obu:", "@10.0.0.5:1883"} << 1;
    QTest::newRow("URL without a scheme") << QByteArray(R"({"validator":{"obc":"obuuser:ObuPw55@10.0.0.5"}})")
                                          << QStringList{"ObuPw55"} << QStringList{"obuuser:", "@10.0.0.5"} << 1;
    // The barcode reader hands the scanned text on as a string: the address in it is masked too.
    QTest::newRow("URL in a scanned text")
        << QByteArray(R"({"data":"{\"validator\":{\"obc\":\"obuuser:ObuPw55@10.0.0.5\"}}"})")
        << QStringList{"ObuPw55"} << QStringList{"obuuser:", "@10.0.0.5"} << 1;
    // A password is masked by the address's structure, whatever it holds: the text of a word
    // would end at its blank, quote or brace, and the rest of the password would be shown.
    for (const char* inside : { " ", "\\t", "\\n", "\\\"", "'", "}", "<", "`", "{" }) {
        QTest::newRow(qPrintable(QStringLiteral("URL, password with %1").arg(inside)))
            << QByteArray(R"({"validator":{"obc":"mqtt://obu:Pw-47)") + inside + R"(11@10.0.0.5"}})"
            << QStringList { "Pw-47", "11@" } << QStringList { "mqtt://obu:********@10.0.0.5" } << 1;
    }
    QTest::newRow("URL, user read as the scheme") << QByteArray(R"({"validator":{"obc":"obu://s3cret@10.0.0.5"}})")
                                                  << QStringList { "s3cret" } << QStringList { "obu://" } << 1;
    QTest::newRow("URL, JSON escapes") << QByteArray(R"({"a":"obu\u003aPw-4711\u0040h","b":["mqtt://u:Pw 4711\u0040h"]})")
                                       << QStringList { "Pw-4711", "4711" } << QStringList { "obu:", "@h" } << 2;
    QTest::newRow("URL, password with a blank, no scheme")
        << QByteArray(R"({"validator":{"obc":"obu:my secret@10.0.0.5"}})") << QStringList { "secret" }
        << QStringList { "obu:********@10.0.0.5" } << 1;
    QTest::newRow("PIN with a comma, a list") << QByteArray(R"({"gui":{"settingsPin":["51","52"]}})")
                                              << QStringList{"51", "52"} << QStringList{"settingsPin"} << 1;
}

void Tst_PayloadReader::maskedHidesSecrets()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, shown);
    QFETCH(int, masks);
    const QString text = PayloadReader::masked(payload);
    for (const QString& secret : qAsConst(hidden))
        QVERIFY2(!text.contains(secret), qPrintable(text));
    for (const QString& visible : qAsConst(shown))
        QVERIFY2(text.contains(visible), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("********")), masks);
    // A masked copy takes one line, however the message was laid out.
    if (masks > 0 && !payload.contains('\n'))
        QVERIFY2(!text.contains(QLatin1Char('\n')), qPrintable(text));
}

void Tst_PayloadReader::wrongKeysMakeOneBoundedLine_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<QString>("tail");
    QTest::newRow("one") << 1 << "k0";
    QTest::newRow("all shown") << 5 << "k0, k1, k2, k3, k4";
    QTest::newRow("one more") << 6 << "k0, k1, k2, k3, k4 and 1 more";
    QTest::newRow("a flood") << 3000 << "k0, k1, k2, k3, k4 and 2995 more";
}

void Tst_PayloadReader::wrongKeysMakeOneBoundedLine()
{
    QFETCH(int, keys);
    QFETCH(QString, tail);
    QJsonObject object;
    for (int i = 0; i < keys; ++i)
        object.insert(QStringLiteral("k%1").arg(i), QStringLiteral("not a flag"));
    const PayloadReader reader(object);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        reader.boolean(it.key(), false);
    QCOMPARE(reader.wrongKeys().size(), keys);

    LogCapture log;
    reader.reportWrongKeys(QStringLiteral("[Board] "), QStringLiteral("orvo/board/power"));
    QCOMPARE(log.all().size(), 1);
    // The object's keys come sorted (k0, k1, k10, ...): compare the count and the shape.
    const QString line = log.all().first();
    QVERIFY2(line.startsWith(QStringLiteral("[Board] WARN: Ignoring wrongly typed values on orvo/board/power : k0")),
             qPrintable(line));
    QVERIFY2(line.size() < 200, qPrintable(line));
    const int more = tail.indexOf(QLatin1String(" and "));
    if (more >= 0)
        QVERIFY2(line.endsWith(tail.mid(more)), qPrintable(line));
    else
        QCOMPARE(line.count(QLatin1Char(',')), keys - 1);
}

QTEST_GUILESS_MAIN(Tst_PayloadReader)
#include "tst_payloadreader.moc"
