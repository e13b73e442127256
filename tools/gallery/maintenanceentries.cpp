#include "galleryentries.h"

#include "displayhost.h"
#include "screencheck.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMetaObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

// Lets page transitions and popup animations finish.
void settle(int maxMs = 1500)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            settleScene(quick, maxMs);
    }
}

QQuickItem* item(DisplayHost& host, const QString& name)
{
    return findVisibleItem(host.window()->contentItem(), name);
}

// A tap on a button, as its clicked signal.
void tap(DisplayHost& host, const QString& name)
{
    if (QQuickItem* button = item(host, name)) {
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }
}

void setTheme(DisplayHost& host, const char* theme)
{
    // The window imports the Material style, so its own context can set its attached theme.
    QQmlExpression expression(qmlContext(host.window()), host.window(),
                              QStringLiteral("Material.theme = Material.") + QLatin1String(theme));
    expression.evaluate();
}

// The settings frame back on its menu, then the page the menu row opens.
std::function<void(DisplayHost&)> page(const QString& title, const QString& file,
                                       std::function<void(DisplayHost&)> then = {})
{
    return [title, file, then](DisplayHost& host) {
        QQuickItem* frame = item(host, QStringLiteral("Settings"));
        if (!frame)
            return;
        QMetaObject::invokeMethod(frame, "reset");
        settle();
        if (!file.isEmpty()) {
            QMetaObject::invokeMethod(frame, "changeView", Q_ARG(QVariant, title), Q_ARG(QVariant, file));
            settle();
        }
        if (then)
            then(host);
        // A popup of an earlier picture hands the focus back to a field when it closes, and a
        // focused field calls the keyboard up: none of these pages shows it.
        host.window()->contentItem()->forceActiveFocus();
        QGuiApplication::inputMethod()->hide();
        settle();
    };
}

std::function<void(DisplayHost&)> tapping(const QStringList& names)
{
    return [names](DisplayHost& host) {
        for (const QString& name : names)
            tap(host, name);
    };
}

void ethernetTab(DisplayHost& host)
{
    if (QQuickItem* tabs = item(host, QStringLiteral("networkTabs")))
        tabs->setProperty("currentIndex", 1);
    settle();
}

void reportSaved(DisplayHost& host)
{
    emit host.services().diagnostics().saveReportFinished(
        true, QStringLiteral("Test report saved successfully:\n./TestReport_20261207_1130.txt"));
    settle();
}

void lockedOut(DisplayHost& host)
{
    host.manager().setProperty("lockoutRemainingSec", 42);
    host.manager().setProperty("lockedOut", true);
}

void unlocked(DisplayHost& host)
{
    host.manager().setProperty("lockedOut", false);
    host.manager().setProperty("lockoutRemainingSec", 0);
}

void configurationApplied(DisplayHost& host)
{
    page(QString(), QString())(host);
    // What a full barcode lists, with an address long enough to wrap.
    emit host.manager().barcodeConfigurationApplied(
        { QStringLiteral("OBC : mqtt://validator:********@obc-depot-north-07.validation.transit-operator.example:1883"),
          QStringLiteral("Method : manual"), QStringLiteral("Address : 192.168.31.77"),
          QStringLiteral("Netmask : 255.255.255.0"), QStringLiteral("Gateway : 192.168.31.1"),
          QStringLiteral("DNS #0 : 192.168.31.2"), QStringLiteral("DNS #1 : 192.168.31.3") });
    settle();
}

// The Ethernet page in manual mode with nothing filled in, after Save.
void ethernetRefused(DisplayHost& host)
{
    host.services().client().dispatch(R"({"method":"manual","ipv4":{}})", QStringLiteral("orvo/network/ethernet/config"));
    page(QStringLiteral("Network"), QStringLiteral("Network.qml"), [](DisplayHost& h) {
        ethernetTab(h);
        tap(h, QStringLiteral("ethernetConfigure"));
        tap(h, QStringLiteral("ethernetSave"));
    })(host);
}

void ethernetAuto(DisplayHost& host)
{
    host.services().client().dispatch(R"({"method":"auto","ipv4":{}})", QStringLiteral("orvo/network/ethernet/config"));
}

// A tap on a text field: it takes the focus and the keyboard comes up.
void typeInto(DisplayHost& host, const QString& name)
{
    QQuickItem* field = item(host, name);
    if (!field)
        return;
    host.window()->requestActivate();
    field->forceActiveFocus(Qt::MouseFocusReason);
    QGuiApplication::inputMethod()->show();
    waitForKeyboard();
    settle();
}

std::function<void(DisplayHost&)> typing(std::function<void(DisplayHost&)> open, const QString& field)
{
    return [open, field](DisplayHost& host) {
        open(host);
        typeInto(host, field);
    };
}

// Leaves no field focused and no keyboard up for the next picture.
void doneTyping(DisplayHost& host)
{
    host.window()->contentItem()->forceActiveFocus();
    QGuiApplication::inputMethod()->hide();
    settle();
}

void ethernetManual(DisplayHost& host)
{
    host.services().client().dispatch(R"({"method":"manual","ipv4":{}})", QStringLiteral("orvo/network/ethernet/config"));
    page(QStringLiteral("Network"), QStringLiteral("Network.qml"), [](DisplayHost& h) {
        ethernetTab(h);
        tap(h, QStringLiteral("ethernetConfigure"));
    })(host);
}

void light(DisplayHost& host)
{
    setTheme(host, "Light");
}

void dark(DisplayHost& host)
{
    setTheme(host, "Dark");
}

} // namespace

QVector<GalleryEntry> maintenanceEntries()
{
    QVector<GalleryEntry> entries {
        { "Login", "Login", {}, {}, {} },
        { "Login-lockout", "Login", {}, {}, lockedOut, unlocked },
        { "Settings-menu", "Settings", {}, {}, page({}, {}) },
        { "Settings-options", "Settings", {}, {}, page({}, {}, tapping({ "settingsMenuButton" })) },
        { "Settings-confirm", "Settings", {}, {}, page({}, {}, tapping({ "settingsMenuButton", "optionReboot" })) },
        { "Settings-configuration-applied", "Settings", {}, {}, configurationApplied },
        { "Validator", "Settings", {}, {}, page("Validator", "Validator.qml") },
        { "Validator-configuration", "Settings", {}, {},
          page("Validator", "Validator.qml", tapping({ "validatorConfigure" })) },
        { "Diagnostics", "Settings", {}, {}, page("Diagnostics", "Diagnostics.qml") },
        { "Diagnostics-question", "Settings", {}, {}, page("Diagnostics", "Diagnostics.qml", tapping({ "testBuzzer" })) },
        { "Diagnostics-serial", "Settings", {}, {}, page("Diagnostics", "Diagnostics.qml", tapping({ "testSerial" })) },
        { "Diagnostics-report", "Settings", {}, {}, page("Diagnostics", "Diagnostics.qml", reportSaved) },
        { "Diagnostics-rgb", "Settings", {}, {}, page("Diagnostics", "Diagnostics.qml", tapping({ "testRgb" })) },
        { "Region", "Settings", {}, {}, page("Region", "Region.qml") },
        { "Audio", "Settings", {}, {}, page("Audio", "Audio.qml") },
        { "Display", "Settings", {}, {}, page("Display", "Display.qml") },
        { "Network", "Settings", {}, {}, page("Network", "Network.qml") },
        { "Network-ethernet", "Settings", {}, {}, page("Network", "Network.qml", ethernetTab) },
        { "Ethernet-configuration", "Settings", {}, {}, page("Network", "Network.qml", [](DisplayHost& host) {
              ethernetTab(host);
              tap(host, QStringLiteral("ethernetConfigure"));
          }) },
        { "Ethernet-configuration-refused", "Settings", {}, {}, ethernetRefused, ethernetAuto },
        { "Update", "Settings", {}, {}, page("Update", "Update.qml") },
        { "Event-log", "Settings", {}, {}, page("Event Log", "EventLog.qml") },
        // Every page with a text field, while a technician types in it.
        { "Validator-configuration-keyboard", "Settings", {}, {},
          typing(page("Validator", "Validator.qml", tapping({ "validatorConfigure" })), "obcUrlField"), doneTyping },
        { "Ethernet-configuration-keyboard", "Settings", {}, {}, typing(ethernetManual, "ipv4AddressField"),
          [](DisplayHost& host) {
              doneTyping(host);
              ethernetAuto(host);
          } },
        { "Event-log-search", "Settings", {}, {}, typing(page("Event Log", "EventLog.qml"), "eventSearchField"), doneTyping },
    };
    return entries;
}

QVector<GalleryEntry> withLightVariants(QVector<GalleryEntry> entries)
{
    // The Display page switches the whole window between the dark and the light theme, and
    // the passengers see the light one too until the program restarts.
    const QStringList lightOnes { "ScanScreens", "Valid-5-journeys", "Invalid", "Login", "Settings-menu", "Validator",
                                  "Diagnostics", "Display", "Network", "Event-log", "Diagnostics-question" };
    const int count = entries.size();
    for (int i = 0; i < count; ++i) {
        const GalleryEntry& dark_ = entries.at(i);
        if (!lightOnes.contains(dark_.name))
            continue;
        GalleryEntry lit = dark_;
        lit.name = QStringLiteral("Light-") + dark_.name;
        const auto prepare = dark_.prepare;
        lit.prepare = [prepare](DisplayHost& host) {
            light(host);
            if (prepare)
                prepare(host);
        };
        lit.finish = dark;
        entries << lit;
    }
    return entries;
}
