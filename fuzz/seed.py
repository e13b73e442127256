#!/usr/bin/env python3
"""Writes the first inputs of every fuzz target and the shared dictionary, from what the tests
already send (their JSON payloads, tests/common/badpayloads.cpp in 64 KB form) and the keys and
topics the sources know. scripts/fuzz --seed runs it; the fuzzer then grows each corpus and
-merge=1 keeps what adds coverage.

Usage: seed.py SEEDS_DIR DICT_FILE"""
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def sources(folder, suffix=".cpp"):
    base = os.path.join(ROOT, folder)
    for dirpath, _, files in os.walk(base):
        for name in sorted(files):
            if name.endswith(suffix):
                yield os.path.relpath(os.path.join(dirpath, name), ROOT)


def test_payloads():
    found = set()
    for path in sources("tests/auto"):
        text = read(path)
        for m in re.finditer(r'R"\(([\[{][^)]*)\)"', text):
            found.add(m.group(1))
        for m in re.finditer(r'"(\{\\"(?:[^"\\]|\\.)*)"', text):
            found.add(m.group(1).encode().decode("unicode_escape"))
    return sorted(found)


# tests/common/badpayloads.cpp, cut to the 64 KB every input is bounded to.
BAD = [
    '{"service": tru', "{service: true}", "\0\xff{}", "x" * 65000, '{"service": "' + "x" * 65000,
    "[" * 30000 + "]" * 30000, '{"a":' * 5000 + "1" + "}" * 5000, "[" * 60000, "{" * 60000,
    '[{"service": true}]', "[]", "42", "false", '"online"', "null", "[" + "0," * 30000 + "0]",
]

# The subscribed topics (services.h builds the same set; fuzz_proxies picks them by index).
TOPICS = [
    "orvo/ui/info/get", "orvo/ui/status/get", "orvo/ui/config/get", "orvo/ui/config/set",
    "orvo/ui/screenshot/get", "orvo/blm/info", "orvo/blm/status", "orvo/blm/config",
    "orvo/blm/rfid/retry", "orvo/blm/rfid/scanned", "orvo/blm/barcode/scanned",
    "orvo/blm/barcode/maintenance/scanned", "orvo/rfid/card/found", "orvo/rfid/card/removed",
    "orvo/board/status", "orvo/board/info", "orvo/inspector/status", "orvo/network/info",
    "orvo/network/status", "orvo/network/ethernet/state", "orvo/network/ethernet/config",
    "orvo/device/status", "orvo/device/update/software/status",
    "orvo/device/update/software/progress", "orvo/device/config",
]

CONFIG_SETS = [
    '{"gui":{"settingsPin":"$S"}}', '{"gui":{"settingsPin"{:"$S"}}', '{"gui":{"settingsPin" x:"$S"}}',
    '{"gui":{"settingsPin" "$S"}}', '{"gui":{"settingsPin"::"$S"}}', '{"mqtt":{"password":"$S"}}',
    '{"gui":{"animSwitchSec":"5","showErrorDesc":"true","shutdownDelaySec":-5}}',
    '{"gui":{"locale":"en_GB","displayOffMin":5}}', "settingsPin=$S", "'password': '$S'",
]
BARCODES = [
    '{"validator":{"obc":"mqtt://obuuser:$S@10.0.0.5:1883"}}', '{"validator":{"obc":"obuuser:$S@10.0.0.5"}}',
    '{"network":{"eth0":{"method":"manual","address":"10.0.0.5","netmask":"255.255.255.0",'
    '"gateway":"10.0.0.1","dns0":"8.8.8.8","dns1":"<b>x</b>"}}}',
    '{"network":{"eth0":{"method":"dhcp"}}}',
]

GUI_CONF = [
    "[gui]\nsettingsPin=4242\nshutdownDelaySec=60\nanimSwitchSec=5\nshowErrorDesc=true\n"
    "[mqtt]\nhost=localhost\nport=1883\npassword=x\n[log]\nlevel=3\n",
    "[gui]\nshutdownDelaySec=-5\ndisplayOffMin=abc\n", "[general]\nx=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1dQ)\n",
    "[topics]\nblm=orvo/#\n",
]
LOGIN_INI = [
    "[login]\nfailed=4\nlockouts=3\nlockedUntilUtcMs=99999999999999\nlockoutMs=240000\n",
    "[login]\nfailed=-1\nlockouts=99999\nlockedUntilUtcMs=-9223372036854775808\nlockoutMs=9223372036854775807\n",
    "[login]\nfailed=abc\n",
]
EVENTS_INI = [
    "[events]\n1\\category=General\n1\\name=Application started\n1\\description=\n"
    "1\\timestamp=2026-05-31T10:00:00\n2\\category=Login\n2\\name=Login\n2\\timestamp=2026-05-01T10:00:00\nsize=2\n",
    "[events]\nsize=2147483647\n2147483646\\name=x\n",
    "[events]\n1\\timestamp=@Variant(\\0\\0\\0\\x10\\0)\n",
]
CLI = [
    "--help", "--version", "-c\n/tmp/x.conf", "--config=/nonexistent", "--log-level\n9",
    "--mqtt-host\n127.0.0.1\n--mqtt-port\n99999", "--unknown",
]
TEXTS = [
    "10.0.0.5", "255.255.255.0", "010.0.0.5", "1.2.3.4.", "256.0.0.1", "mqtt://obuuser:ObuPw55@10.0.0.5:1883",
    "obuuser:ObuPw55@10.0.0.5", "mqtt://[::1]:1883", "http://x@y@z", "%zz", "",
]
TRANSACTIONS = [
    '{"valid":true,"type":8,"ticketId":"T1","details":{"validFrom":"2026-01-01T00:00:00Z",'
    '"validTo":"2026-12-31T23:59:59Z"}}',
    '{"valid":false,"denyReasonId":12,"denyReason":"Expired","type":2,"details":{"balance":-5}}',
    '{"type":2147483647,"details":[],"ticket":"x"}', "2026-13-45T25:61:61Z",
]


def write(folder, items):
    os.makedirs(folder, exist_ok=True)
    for item in items:
        data = item if isinstance(item, bytes) else item.encode("utf-8", "surrogatepass")
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def dictionary(path):
    words = set()
    for path_ in list(sources("src/manager")) + list(sources("src/validator")) + list(sources("src/mqtt")) + \
            list(sources("src/core")) + ["src/gui/guimanager.cpp", "src/gui/eventmanager.cpp",
                                         "src/gui/sessionmanager.cpp"]:
        for m in re.finditer(r'Q(?:StringLiteral|Latin1String)\("([A-Za-z_/][A-Za-z0-9_./-]{1,40})"\)', read(path_)):
            words.add('"%s"' % m.group(1))
    for topic in TOPICS:
        words.add(topic)
    words.update(["$S", '"$S"', "settingsPin", "password", "Password", "mqtt://", "@", "\\u0050", "::", "\":",
                  "[gui]", "[login]", "[events]", "@Variant(", "--", "%40", "true", "false", "null"])
    with open(path, "w", encoding="utf-8") as f:
        f.write("# The keys, topics and forms the sources know (fuzz/seed.py writes this file).\n")
        for i, word in enumerate(sorted(words)):
            escaped = "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else "\\x%02x" % ord(c)
                              for c in word) if all(ord(c) < 128 for c in word) else None
            if escaped is not None:
                f.write('w%d="%s"\n' % (i, escaped))


def main():
    out, dict_file = sys.argv[1], sys.argv[2]
    payloads = test_payloads()
    objects = [p for p in payloads if p.startswith("{")]
    write(os.path.join(out, "routing"), ["%s\n%s" % (t, p) for t in TOPICS for p in objects[:6]]
          + ["%s\n%s" % (t, p) for t, p in zip(TOPICS * 20, objects)] + ["orvo/ui/config/set\n" + c for c in CONFIG_SETS]
          + ["orvo/blm/status\n" + b for b in BAD])
    write(os.path.join(out, "proxies"), [bytes([i]) + p.encode() for i, p in zip(list(range(len(TOPICS))) * 20, objects)])
    write(os.path.join(out, "payloadreader"), payloads + BAD)
    write(os.path.join(out, "transaction"), TRANSACTIONS + [p for p in objects if "valid" in p or "type" in p])
    write(os.path.join(out, "barcode"), [b.replace("$S", "ObuPw55") for b in BARCODES] + BAD[:4])
    write(os.path.join(out, "settingsfile"), GUI_CONF)
    write(os.path.join(out, "loginini"), LOGIN_INI)
    write(os.path.join(out, "eventsini"), EVENTS_INI)
    write(os.path.join(out, "cliargs"), CLI)
    write(os.path.join(out, "secretmask"), CONFIG_SETS + TEXTS + [p for p in payloads if "in" in p][:40] + BAD[:5])
    write(os.path.join(out, "logmask"), ["\0" + c for c in CONFIG_SETS] + ["\1" + b for b in BARCODES])
    write(os.path.join(out, "configpages"), TEXTS)
    dictionary(dict_file)


if __name__ == "__main__":
    main()
