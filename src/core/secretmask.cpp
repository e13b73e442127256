#include "secretmask.h"

#include <QRegularExpression>

const QString SecretMask::Mask = QStringLiteral("********");

namespace {

// A key: double-quoted (raw line breaks and escapes allowed, as broken JSON has them),
// single-quoted, or bare (unquoted JSON keys, INI and URL query keys).
const QString KeyPattern = QStringLiteral(R"re((?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([A-Za-z0-9_./\\-]+)))re");
// After ':' a bare value ends at a comma (JSON, YAML); after '=' it runs on (INI lists,
// "pin=12,34") to a blank, ';' or '&' (a URL query).
const QString ValuePattern = QStringLiteral(
    R"re((?:\s*:\s*("(?:[^"\\]|\\.)*"?|'(?:[^'\\]|\\.)*'?|\[[^\]]*\]?|[^\s,;&{}\[\]()"']+)))re"
    R"re(|(?:\s*=\s*("(?:[^"\\]|\\.)*"?|'(?:[^'\\]|\\.)*'?|[^\s;&"']+)))re");

QString decodeKey(const QString& key)
{
    QString name;
    name.reserve(key.size());
    for (int i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= key.size()) {
            name += c;
            continue;
        }
        const QChar next = key.at(i + 1);
        bool ok = false;
        if (next == QLatin1Char('u') && i + 5 < key.size()) {
            const ushort code = key.midRef(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                name += QChar(code);
                i += 5;
                continue;
            }
        } else if (next == QLatin1Char('x') && i + 3 < key.size()) {
            const ushort code = key.midRef(i + 2, 2).toUShort(&ok, 16);
            if (ok) {
                name += QChar(code);
                i += 3;
                continue;
            }
        }
        // \n, \t, \", \\ and the like: the escaped character itself, or nothing for a blank.
        if (next != QLatin1Char('n') && next != QLatin1Char('r') && next != QLatin1Char('t'))
            name += next;
        ++i;
    }
    return name;
}

// Quick test before the expressions run: most lines hold nothing that could be a secret.
bool mayHoldSecret(const QString& text)
{
    return text.contains(QLatin1String("pin"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("pass"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("pwd"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("\\u"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("\\x"), Qt::CaseInsensitive);
}

} // namespace

bool SecretMask::isSecretKey(const QString& key)
{
    QString name;
    for (const QChar c : decodeKey(key)) {
        if (c.isLetterOrNumber())
            name += c.toLower();
    }
    return name.endsWith(QLatin1String("pin")) || name.endsWith(QLatin1String("password"))
        || name.endsWith(QLatin1String("passwd")) || name.endsWith(QLatin1String("pwd"));
}

QString SecretMask::maskText(const QString& text)
{
    return maskUrls(mayHoldSecret(text) ? maskPairs(text) : text);
}

QString SecretMask::maskPairs(const QString& text)
{
    static const QRegularExpression pair(KeyPattern + QStringLiteral("(?:") + ValuePattern + QLatin1Char(')'));
    QString result;
    int copied = 0;
    int from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch match = pair.match(text, from);
        if (!match.hasMatch())
            break;
        QString key = match.captured(1);
        if (key.isNull())
            key = match.captured(2);
        if (key.isNull())
            key = match.captured(3);
        const int valueGroup = match.capturedStart(4) >= 0 ? 4 : 5;
        const QStringRef value = match.capturedRef(valueGroup);
        const bool empty = value.isEmpty() || value == QLatin1String("\"\"") || value == QLatin1String("''")
            || value == QLatin1String("[]") || value == Mask;
        if (!isSecretKey(key) || empty) {
            // The value of an ordinary key is searched too: it may hold "pin=..." itself.
            from = qMax(match.capturedStart(valueGroup), match.capturedStart(0) + 1);
            continue;
        }
        result += text.midRef(copied, match.capturedStart(valueGroup) - copied);
        const QChar quote = value.at(0);
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\''))
            result += quote + Mask + quote;
        else
            result += Mask;
        copied = from = match.capturedEnd(valueGroup);
    }
    if (copied == 0)
        return text;
    return result + text.midRef(copied);
}

QString SecretMask::maskUrls(const QString& text)
{
    if (!text.contains(QLatin1String("://")))
        return text;
    // scheme://user:password@host; the password runs to the last '@' before the path.
    static const QRegularExpression url(QStringLiteral(R"re([A-Za-z][A-Za-z0-9+.\-]*://[^\s/?#@:]*:([^\s/]*)@)re"));
    QString result;
    int copied = 0;
    QRegularExpressionMatchIterator it = url.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(1) == 0 || match.capturedRef(1) == Mask)
            continue;
        result += text.midRef(copied, match.capturedStart(1) - copied) + Mask;
        copied = match.capturedEnd(1);
    }
    if (copied == 0)
        return text;
    return result + text.midRef(copied);
}
