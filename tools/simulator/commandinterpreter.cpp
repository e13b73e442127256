#include "commandinterpreter.h"

#include "boardservice.h"
#include "deviceservice.h"
#include "inspectorservice.h"
#include "validationservice.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QUrl>

namespace {

QString error(const QString& text)
{
    return QStringLiteral("error: ") + text;
}

// "on"/"off" (also "up"/"down", "1"/"0", "true"/"false"); ok is false for anything else.
bool onOff(const QString& word, bool* ok)
{
    const QString w = word.toLower();
    *ok = true;
    if (w == QLatin1String("on") || w == QLatin1String("up") || w == QLatin1String("1") || w == QLatin1String("true"))
        return true;
    if (w == QLatin1String("off") || w == QLatin1String("down") || w == QLatin1String("0")
        || w == QLatin1String("false"))
        return false;
    *ok = false;
    return false;
}

// "valid" or a deny reason id.
bool parseResult(const QString& word, bool* valid, int* denyId)
{
    if (word.compare(QLatin1String("valid"), Qt::CaseInsensitive) == 0) {
        *valid = true;
        *denyId = 0;
        return true;
    }
    bool ok = false;
    *denyId = word.toInt(&ok);
    *valid = false;
    return ok && *denyId > 0;
}

bool isIpv4(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

const char* const defaultObc = "mqtt://validator:onboard@192.168.31.10:1883";

} // namespace

CommandInterpreter::CommandInterpreter(ValidationService& validation, BoardService& board, DeviceService& device,
                                       InspectorService& inspector, QObject* parent)
    : QObject(parent)
    , m_validation(validation)
    , m_board(board)
    , m_device(device)
    , m_inspector(inspector)
{
}

QString CommandInterpreter::helpText()
{
    return QStringLiteral(
        "Passenger\n"
        "  tap valid|<deny id> [type]   tap a card; type is the product type (default 2, e-purse):\n"
        "                               0 barcode, 2 e-purse, 15 e-purse capped, 5 journeys, 16 journeys capped,\n"
        "                               12 transfer, 8 period pass, 14 transfer on e-purse.\n"
        "                               Deny ids: 100-110 ticket, 200-211 card, 250-255 blocked card,\n"
        "                               300-301 product, 500 internal (103 and 207 mean already validated)\n"
        "  scan valid|<deny id>         scan a barcode ticket\n"
        "  retry                        the card must be presented again\n"
        "  found [card type]            a card enters the field (reader card type, default 256)\n"
        "  removed                      the card leaves the field\n"
        "Technician\n"
        "  maint [obc <url>] [eth auto | eth manual <address> <netmask> [<gateway> [<dns0> [<dns1>]]]]\n"
        "                               scan a maintenance configuration barcode (both parts when no argument)\n"
        "Vehicle and services\n"
        "  ignition on|off              turn the ignition\n"
        "  service down|up              stop or start the validation service\n"
        "  state <flag> on|off          flag of the validation status: init, hasRfid, hasRoute, hasQr, hasObu, hasNtp\n"
        "  rfid updating on|off         RFID reader firmware update\n"
        "  publish                      every service sends its whole state again\n"
        "  show                         what the simulated services hold now\n"
        "  demo                         walk the passenger screens one after another\n"
        "  help                         this list\n"
        "  quit                         stop the simulator");
}

QString CommandInterpreter::execute(const QString& line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    const QString command = words.first().toLower();
    const QStringList args = words.mid(1);
    bool ok = false;

    if (command == QLatin1String("help") || command == QLatin1String("?"))
        return helpText();
    if (command == QLatin1String("quit") || command == QLatin1String("exit")) {
        emit quitRequested();
        return QStringLiteral("bye");
    }
    if (command == QLatin1String("demo")) {
        emit demoRequested();
        return QStringLiteral("demo started");
    }
    if (command == QLatin1String("tap"))
        return tap(args);
    if (command == QLatin1String("scan"))
        return scan(args);
    if (command == QLatin1String("maint"))
        return maintenance(args);
    if (command == QLatin1String("retry")) {
        const QString problem = m_validation.cardRetry();
        return problem.isEmpty() ? QStringLiteral("card retry requested") : error(problem);
    }
    if (command == QLatin1String("found")) {
        int type = 256;
        if (!args.isEmpty()) {
            type = args.first().toInt(&ok);
            if (!ok || type < 0)
                return error(QStringLiteral("card type must be a number, for example 256"));
        }
        const QString problem = m_validation.cardFound(type);
        return problem.isEmpty() ? QStringLiteral("card in the field") : error(problem);
    }
    if (command == QLatin1String("removed")) {
        m_validation.cardRemoved();
        return QStringLiteral("card removed");
    }
    if (command == QLatin1String("ignition")) {
        const bool on = args.size() == 1 && onOff(args.first(), &ok);
        if (!ok)
            return error(QStringLiteral("usage: ignition on|off"));
        m_board.setIgnition(on);
        return on ? QStringLiteral("ignition on") : QStringLiteral("ignition off");
    }
    if (command == QLatin1String("service")) {
        const bool up = args.size() == 1 && onOff(args.first(), &ok);
        if (!ok)
            return error(QStringLiteral("usage: service down|up"));
        m_validation.setServiceUp(up);
        return up ? QStringLiteral("validation service up") : QStringLiteral("validation service down");
    }
    if (command == QLatin1String("state")) {
        const bool on = args.size() == 2 && onOff(args.at(1), &ok);
        QString name;
        for (const QString& flag : ValidationService::flagNames()) {
            if (args.size() == 2 && flag.compare(args.first(), Qt::CaseInsensitive) == 0)
                name = flag;
        }
        if (!ok || name.isEmpty())
            return error(QStringLiteral("usage: state init|hasRfid|hasRoute|hasQr|hasObu|hasNtp on|off"));
        m_validation.setFlag(name, on);
        return QStringLiteral("state %1 %2").arg(name, on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    if (command == QLatin1String("rfid")) {
        const bool on = args.size() == 2 && args.first().toLower() == QLatin1String("updating")
            && onOff(args.at(1), &ok);
        if (!ok)
            return error(QStringLiteral("usage: rfid updating on|off"));
        m_validation.setRfidUpdating(on);
        return on ? QStringLiteral("RFID firmware updating") : QStringLiteral("RFID firmware update finished");
    }
    if (command == QLatin1String("publish")) {
        emit republishRequested();
        return QStringLiteral("every service sent its state");
    }
    if (command == QLatin1String("show"))
        return show();
    return error(QStringLiteral("unknown command '%1' (type help)").arg(words.first().left(40)));
}

QString CommandInterpreter::tap(const QStringList& args)
{
    bool valid = false;
    int denyId = 0;
    if (args.isEmpty() || args.size() > 2 || !parseResult(args.first(), &valid, &denyId))
        return error(QStringLiteral("usage: tap valid|<deny id> [type]"));
    int type = 2;
    if (args.size() == 2) {
        bool ok = false;
        type = args.at(1).toInt(&ok);
        if (!ok || type < 0)
            return error(QStringLiteral("product type must be a number, for example 2"));
    }
    const QString problem = m_validation.tapCard(valid, denyId, type);
    if (!problem.isEmpty())
        return error(problem);
    QString text = QStringLiteral("card tapped: %1, %2")
                       .arg(SimCard::productName(type), valid ? QStringLiteral("valid")
                                                              : QStringLiteral("denied %1").arg(denyId));
    if (!valid && !SimCard::knownDenyReason(denyId))
        text += QStringLiteral(" (unknown deny id: the screen says \"Unknown Error\")");
    if (!SimCard::knownType(type))
        text += QStringLiteral(" (product type without details)");
    return text;
}

QString CommandInterpreter::scan(const QStringList& args)
{
    bool valid = false;
    int denyId = 0;
    if (args.size() != 1 || !parseResult(args.first(), &valid, &denyId))
        return error(QStringLiteral("usage: scan valid|<deny id>"));
    const QString problem = m_validation.scanBarcode(valid, denyId);
    if (!problem.isEmpty())
        return error(problem);
    return QStringLiteral("barcode ticket scanned: %1").arg(valid ? QStringLiteral("valid")
                                                                  : QStringLiteral("denied %1").arg(denyId));
}

QString CommandInterpreter::maintenance(const QStringList& args)
{
    static const char* const usage =
        "usage: maint [obc <url>] [eth auto | eth manual <address> <netmask> [<gateway> [<dns0> [<dns1>]]]]";
    QJsonObject content;
    QJsonObject eth0;
    QStringList rest = args;
    if (rest.isEmpty()) {
        rest = QStringList { QStringLiteral("obc"), QLatin1String(defaultObc), QStringLiteral("eth"),
                             QStringLiteral("manual"), QStringLiteral("10.20.30.40"), QStringLiteral("255.255.255.0"),
                             QStringLiteral("10.20.30.1"), QStringLiteral("10.20.30.1"), QStringLiteral("10.20.30.2") };
    }
    while (!rest.isEmpty()) {
        const QString part = rest.takeFirst().toLower();
        if (part == QLatin1String("obc")) {
            if (rest.isEmpty())
                return error(QLatin1String(usage));
            // Passed on as typed: an invalid URL is the program's to reject.
            content.insert(QStringLiteral("validator"), QJsonObject { { QStringLiteral("obc"), rest.takeFirst() } });
        } else if (part == QLatin1String("eth")) {
            if (rest.isEmpty())
                return error(QLatin1String(usage));
            const QString method = rest.takeFirst();
            eth0 = { { QStringLiteral("method"), method } };
            if (method == QLatin1String("manual")) {
                const char* const keys[] = { "address", "netmask", "gateway", "dns0", "dns1" };
                for (const char* key : keys) {
                    if (rest.isEmpty() || !isIpv4(rest.first()))
                        break;
                    eth0.insert(QLatin1String(key), rest.takeFirst());
                }
                if (!eth0.contains(QStringLiteral("netmask")))
                    return error(QStringLiteral("eth manual needs at least an address and a netmask"));
            }
            content.insert(QStringLiteral("network"), QJsonObject { { QStringLiteral("eth0"), eth0 } });
        } else {
            return error(QLatin1String(usage));
        }
    }
    m_validation.maintenanceBarcode(content);
    QStringList parts;
    if (content.contains(QStringLiteral("validator")))
        parts << QStringLiteral("OBC ") + content.value(QStringLiteral("validator")).toObject().value(QStringLiteral("obc")).toString();
    if (!eth0.isEmpty())
        parts << QStringLiteral("eth0 ") + eth0.value(QStringLiteral("method")).toString();
    return QStringLiteral("maintenance barcode scanned: ") + parts.join(QStringLiteral(", "));
}

QString CommandInterpreter::show() const
{
    QStringList flags;
    for (const QString& name : ValidationService::flagNames())
        flags << name + QLatin1Char('=') + (m_validation.flag(name) ? QStringLiteral("on") : QStringLiteral("off"));
    static const char* const rfidStates[] = { "Init", "Idle", "Searching", "CardFound", "Updating", "Error" };
    const int state = m_validation.rfidState();
    return QStringLiteral("validation service %1; %2\n"
                          "RFID reader %3; barcode reader %4\n"
                          "ignition %5; board shutdown delay %6 s\n"
                          "software %7, pending %8\n"
                          "volume %9%, last sound %10")
        .arg(m_validation.serviceUp() ? QStringLiteral("up") : QStringLiteral("down"), flags.join(QLatin1Char(' ')),
             QLatin1String(state >= 0 && state <= 5 ? rfidStates[state] : "Unknown"),
             m_validation.barcodeEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
             m_board.ignition() ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(m_board.delayShutdownFor())
        .arg(m_device.current(), m_device.pending().isEmpty() ? QStringLiteral("none") : m_device.pending())
        .arg(m_inspector.volume())
        .arg(m_inspector.lastPlayed().isEmpty() ? QStringLiteral("none") : m_inspector.lastPlayed());
}
