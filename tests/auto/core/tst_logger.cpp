#include "logger.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtTest>

#include <time.h>

#include <syslog.h>

namespace {

struct Line
{
    int priority;
    QByteArray text;
};
QVector<Line> g_syslog;
QVector<QByteArray> g_stderr;

void syslogSink(int priority, const char* line) { g_syslog.append({ priority, QByteArray(line) }); }
void stderrSink(const char* line) { g_stderr.append(QByteArray(line)); }

Q_LOGGING_CATEGORY(lcProgram, "vovadudoz.test")
Q_LOGGING_CATEGORY(lcToolkit, "qt.test.toolkit")

} // namespace

class Tst_Logger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_logger = manager::Logger::instance();
        m_logger->setSinks(syslogSink, stderrSink);
    }

    void init()
    {
        m_logger->setLevel(manager::Logger::Info);
        m_logger->setColor(false);
        m_logger->setSyslog(true);
        m_logger->setStderr(false);
        g_syslog.clear();
        g_stderr.clear();
    }

    void levelFilters_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<bool>("info");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("critical");
        QTest::addColumn<bool>("toolkit");
        QTest::newRow("0 errors") << 0 << false << false << false << true << false;
        QTest::newRow("1 warnings") << 1 << false << false << true << true << false;
        QTest::newRow("2 info") << 2 << false << true << true << true << false;
        QTest::newRow("3 debug") << 3 << true << true << true << true << false;
        QTest::newRow("4 all") << 4 << true << true << true << true << true;
        QTest::newRow("7 means info") << 7 << false << true << true << true << false;
        QTest::newRow("-1 means info") << -1 << false << true << true << true << false;
    }

    void levelFilters()
    {
        QFETCH(int, level);
        m_logger->setLevel(level);
        QTEST(lcProgram().isDebugEnabled(), "debug");
        QTEST(lcProgram().isInfoEnabled(), "info");
        QTEST(lcProgram().isWarningEnabled(), "warning");
        QTEST(lcProgram().isCriticalEnabled(), "critical");
        QTEST(lcToolkit().isDebugEnabled() && lcToolkit().isWarningEnabled(), "toolkit");
    }

    void outOfRangeEnumChangesNothing()
    {
        m_logger->setLevel(manager::Logger::Debug);
        m_logger->setLevel(static_cast<manager::Logger::Level>(9));
        QVERIFY(lcProgram().isDebugEnabled());
    }

    void syslogPrioritiesAndMarkers()
    {
        qDebug().noquote() << "[Test] hidden";
        qInfo().noquote() << "[Test] info line";
        qWarning().noquote() << "[Test] WARN: careful";
        qCritical().noquote() << "[Test] ERROR: broken";

        QCOMPARE(g_syslog.size(), 3);
        QCOMPARE(g_syslog.at(0).priority, LOG_INFO);
        QVERIFY(QRegularExpression(R"(^\[ *\d+\.\d{3}\] \[Test\] info line$)").match(QString::fromUtf8(g_syslog.at(0).text)).hasMatch());
        QCOMPARE(g_syslog.at(1).priority, LOG_WARNING);
        QVERIFY(g_syslog.at(1).text.contains("] [warning] [Test] WARN: careful"));
        QCOMPARE(g_syslog.at(2).priority, LOG_CRIT);
        QVERIFY(g_syslog.at(2).text.contains("] [error] [Test] ERROR: broken"));
        QVERIFY(g_stderr.isEmpty());

        m_logger->setLevel(3);
        qDebug().noquote() << "[Test] now visible";
        QCOMPARE(g_syslog.size(), 4);
        QCOMPARE(g_syslog.at(3).priority, LOG_DEBUG);
        QVERIFY(g_syslog.at(3).text.contains("] [debug] [Test] now visible"));
    }

    void outputsFollowTheirFlags()
    {
        m_logger->setSyslog(false);
        m_logger->setStderr(true);
        qWarning().noquote() << "[Test] only stderr";
        QVERIFY(g_syslog.isEmpty());
        QCOMPARE(g_stderr.size(), 1);
        // Standard error carries no level marker and ends the line.
        QVERIFY(QRegularExpression(R"(^\[ *\d+\.\d{3}\] \[Test\] only stderr\n$)").match(QString::fromUtf8(g_stderr.at(0))).hasMatch());

        m_logger->setStderr(false);
        qWarning().noquote() << "[Test] nowhere";
        QCOMPARE(g_stderr.size(), 1);
        QVERIFY(g_syslog.isEmpty());
    }

    void elapsedStamp()
    {
        QCOMPARE(manager::Logger::formatElapsed(12.345), QByteArray("   12.345"));
        QCOMPARE(manager::Logger::formatElapsed(83.5), QByteArray("   83.500"));
        QCOMPARE(manager::Logger::formatElapsed(123456.7), QByteArray("123456.700"));

        const double originalStart = m_logger->getStartTime();
        m_logger->setStartTime(manager::Logger::now() - 83500.0);
        qInfo().noquote() << "[Test] stamped";
        m_logger->setStartTime(originalStart);
        QCOMPARE(g_syslog.size(), 1);
        QVERIFY2(QRegularExpression(R"(^\[   83\.5\d\d\] \[Test\] stamped$)").match(QString::fromUtf8(g_syslog.at(0).text)).hasMatch(),
                 g_syslog.at(0).text.constData());
    }

    // The stamps must not jump when the wall clock is set: they come from the monotonic clock.
    void stampsFollowTheMonotonicClock()
    {
        timespec before {};
        timespec after {};
        clock_gettime(CLOCK_MONOTONIC, &before);
        const double now = manager::Logger::now();
        clock_gettime(CLOCK_MONOTONIC, &after);
        auto millis = [](const timespec& ts) { return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6; };
        QVERIFY2(now >= millis(before) && now <= millis(after),
                 qPrintable(QStringLiteral("%1 not within [%2, %3]").arg(now, 0, 'f', 3).arg(millis(before), 0, 'f', 3)
                                .arg(millis(after), 0, 'f', 3)));
    }

    void colorPatternShowsCategoryAndColours()
    {
        m_logger->setColor(true);
        qCWarning(lcProgram).noquote() << "yellow";
        qCInfo(lcProgram).noquote() << "plain";
        m_logger->setColor(false);
        qCWarning(lcProgram).noquote() << "uncoloured";

        QCOMPARE(g_syslog.size(), 3);
        QVERIFY(g_syslog.at(0).text.endsWith("[vovadudoz.test] \x1b[33myellow\x1b[39m"));
        QVERIFY(g_syslog.at(1).text.endsWith("] [vovadudoz.test] plain"));
        QVERIFY(g_syslog.at(2).text.endsWith("] [warning] uncoloured"));
    }

    // Whatever component writes a secret, in whatever form, the handler masks it.
    void secretsNeverReachTheLog_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("kept"); // what must still be readable
        QTest::newRow("unquoted keys") << "[X] Data : {gui:{settingsPin:515253}}" << "515253" << "{gui:{settingsPin:";
        QTest::newRow("single quotes") << "[X] Data : {'gui':{'settingsPin':'515253'}}" << "515253" << "'settingsPin':'";
        QTest::newRow("escaped key, broken JSON")
            << "[X] Data : {\"gui\":{\"settings\\u0050in\":\"515253\"" << "515253" << "u0050in";
        QTest::newRow("key split by a line break")
            << "[X] Data : {\"gui\":{\"settings\nPin\":\"515253\"}}" << "515253" << "{\"gui\"";
        QTest::newRow("key=value") << "[X] settingsPin=515253 locale=el_GR" << "515253" << "locale=el_GR";
        QTest::newRow("INI list") << "[X] gui/settingsPin = 51,52,53" << "52" << "gui/settingsPin = ";
        QTest::newRow("YAML") << "[X] mqtt:\n  password: Pw-4711\n  port: 1883" << "Pw-4711" << "port: 1883";
        QTest::newRow("query") << "[X] GET /?user=obu&password=Pw-4711&x=1" << "Pw-4711" << "&x=1";
        QTest::newRow("URL in a barcode")
            << "[X] OBC URL is not valid : mqtt://obu:Pw-4711@10.0.0.5:1883/x y" << "Pw-4711" << "mqtt://obu:********@10.0.0.5:1883/x y";
        QTest::newRow("URL in JSON") << "[X] {\"obc\":\"mqtt://obu:Pw@4711@obc.local\"}" << "4711" << "@obc.local";
        QTest::newRow("PIN with a comma as a list")
            << "[X] Config changed : {\n    \"gui/settingsPin\": [\n        \"51\",\n        \"52\"\n    ]\n}" << "52"
            << "\"gui/settingsPin\": ";
        QTest::newRow("a long value") << "[X] password=" + QString(300, QLatin1Char('7')) + " next" << "77" << " next";
        QTest::newRow("a lone surrogate") << QString("[X] ") + QChar(0xD800) + " mqtt://obu:Pw-4711@host" << "Pw-4711"
                                         << "mqtt://obu:********@host";
        QTest::newRow("a value that holds a pair") << "[X] {\"note\":\"pin=515253\"}" << "515253" << "{\"note\":\"pin=";
        QTest::newRow("URL without a scheme") << "[X] OBC URL is not valid : obuuser:ObuPw55@10.0.0.5" << "ObuPw55"
                                              << "obuuser:********@10.0.0.5";
        // A typo in the scheme or a '/' in the password must not end the search for the '@'.
        QTest::newRow("garbled scheme") << "[X] OBC URL is not valid : mqtt:-/obuuser:ObuPw55@10.0.0.5:1883" << "ObuPw55"
                                        << "@10.0.0.5:1883";
        QTest::newRow("a scheme further on") << "[X] x:Pw-4711@h://y:z@host" << "4711" << "@host";
        QTest::newRow("slash in the password") << "[X] mqtt://obu:Pw/4711@host and obu:Pw/4711@host" << "4711"
                                               << "mqtt://obu:********@host and obu:";
        // A run of escaped quotes opens no quoted key or value of its own: the pair behind it counts.
        QTest::newRow("after escaped quotes") << "[X] " + QString("\\\"").repeated(1500) + " pin=515253 next" << "515253"
                                              << " next";
        QTest::newRow("a secret list") << "[X] {pin:[51,52], x:1}" << "52" << "x:1";
    }

    void secretsNeverReachTheLog()
    {
        QFETCH(QString, message);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        m_logger->setStderr(true);
        qWarning().noquote() << message;
        QCOMPARE(g_syslog.size(), 1);
        QCOMPARE(g_stderr.size(), 1);
        for (const QByteArray& line : { g_syslog.at(0).text, g_stderr.at(0) }) {
            QVERIFY2(!line.contains(secret.toUtf8()), line.constData());
            QVERIFY2(line.contains("********"), line.constData());
            QVERIFY2(line.contains(kept.toUtf8()) || line.contains(kept.toUtf8().replace("\n", "\\n")), line.constData());
        }
    }

    void emptyAndAbsentSecretsStayReadable()
    {
        qInfo().noquote() << "[X] {\"gui\":{\"settingsPin\":\"\"}}";
        qInfo().noquote() << "[SessionManager] Login requested with PIN";
        qInfo().noquote() << "[Config]  gui/settingsPin      : ";
        qInfo().noquote() << "[X] spinning up, password-less";
        QCOMPARE(g_syslog.size(), 4);
        QVERIFY(g_syslog.at(0).text.endsWith("{\"gui\":{\"settingsPin\":\"\"}}"));
        QVERIFY(g_syslog.at(1).text.endsWith("Login requested with PIN"));
        QVERIFY(g_syslog.at(2).text.endsWith("gui/settingsPin      : "));
        QVERIFY(g_syslog.at(3).text.endsWith("spinning up, password-less"));
    }

    // One message is one line: a service text cannot forge entries or drive a terminal, and
    // a 247 KB payload or a 179,125-character card uid costs one bounded line.
    void oneBoundedLinePerMessage()
    {
        m_logger->setStderr(true);
        qWarning().noquote() << "[X] uid=AB\nCD\r\x1b[2J\tend";
        QCOMPARE(g_syslog.size(), 1);
        QVERIFY2(g_syslog.at(0).text.endsWith("[X] uid=AB\\nCD\\r\\x1b[2J\tend"), g_syslog.at(0).text.constData());
        QCOMPARE(g_stderr.at(0).count('\n'), 1);

        const QString uid(179125, QLatin1Char('7'));
        qWarning().noquote() << "[Validator] card uid=" + uid;
        QCOMPARE(g_syslog.size(), 2);
        const QByteArray line = g_syslog.at(1).text;
        QVERIFY2(line.size() <= manager::Logger::MaxTextBytes + 40, QByteArray::number(line.size()).constData());
        QVERIFY(line.contains("[Validator] card uid=7777"));
        QVERIFY2(line.endsWith("7 [... cut, 179146 bytes]"), line.right(60).constData());

        // Cut between characters, never inside one.
        const QString wide(3000, QChar(0x20AC));
        qWarning().noquote() << wide;
        const QByteArray cut = g_syslog.at(2).text;
        QVERIFY(QString::fromUtf8(cut).toUtf8() == cut);
        QVERIFY(cut.endsWith("\xE2\x82\xAC [... cut, 9000 bytes]"));
    }

private:
    manager::Logger* m_logger = nullptr;
};

QTEST_GUILESS_MAIN(Tst_Logger)
#include "tst_logger.moc"
