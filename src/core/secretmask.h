#pragma once

#include <QString>

// Keeps secrets out of text that leaves the program (log lines, payload dumps): the value of
// every key whose name ends in "pin" or "password" and the password part of every URL become
// "********", whatever form the text has: JSON, broken JSON, single quotes, unquoted keys,
// escaped key names, key=value lines; "user:password@host" with or without a scheme. An empty
// secret stays visible: "not set" is what a technician needs to know. Used by the log handler
// for every line (on whichever thread logs, the GUI thread included) and by the payload dumps,
// so the cost grows with the length of the text alone, whatever its shape (bench_secretmask).
// Text that does not even parse as JSON is best not shown at all where it is known to carry
// secrets: see MqttClient::setConfidential.
class SecretMask
{
public:
    static const QString Mask;

    // Whether a key names a secret. The name is read as a person would: escapes decoded,
    // blanks and line breaks dropped, case ignored ("settings\u0050in", "Admin Password").
    static bool isSecretKey(const QString& key);
    // The text with every secret value and URL password replaced by the mask.
    static QString maskText(const QString& text);
    // "mqtt://obu:********@host", "obu:********@10.0.0.5": only the password of a URL with user
    // information changes.
    static QString maskUrls(const QString& text);
    // One value whose bounds are known (a JSON string, a setting, a field) read as an address:
    // the password of its user information becomes the mask ("mqtt://obu:********@host",
    // "obu:********@10.0.0.5", the way a technician writes an address). The user information
    // ends at the authority's last '@', so a password with blanks, quotes or braces is masked
    // whole; after a scheme's "//" a user without a password is masked too, since it may be a
    // password whose user was read as the scheme ("obu://s3cret@10.0.0.5"). A value that is
    // no such address comes back as it is.
    static QString maskUrlValue(const QString& value);

private:
    static QString maskPairs(const QString& text);
};
