/*
 * Maps a port's settings to and from the texts the setup dialog shows and the settings store
 * keeps. Each setting has a value array and a text list in the same order, so an index found in
 * one picks the entry in the other. The baud list is shifted by one because its texts start with
 * "Custom". The flow control word is derived from, and applied to, the four RTS, CTS and XON/XOFF
 * fields, and the write and read functions carry all of these texts through one QSettings group.
 */
#include "serialsettings.h"

#include <QSettings>

#include <array>
#include <limits>

namespace talvent
{

namespace
{

const QString kPort = QStringLiteral("Port");
const QString kBaudRate = QStringLiteral("BaudRate");
const QString kCustomBaudRate = QStringLiteral("CustomBaudRate");
const QString kStopBitsName = QStringLiteral("StopBits");
const QString kDataBitsName = QStringLiteral("DataBits");
const QString kParity = QStringLiteral("Parity");
const QString kFlowControl = QStringLiteral("FlowControl");
const QString kCustom = QStringLiteral("Custom");

// Rate i here is text i+1 of baudRateTexts(), since text 0 is "Custom"; for example 9600, at index
// 6, is text 7.
constexpr std::array<qint32, 15> kBaudRates = {110,   300,   600,    1200,   2400,
                                               4800,  9600,  14400,  19200,  38400,
                                               56000, 57600, 115200, 128000, 256000};

// Index 3 is Data8, which dataBitsText falls back to for a value this array lacks.
constexpr std::array<QSerialPort::DataBits, 4> kDataBits = {QSerialPort::Data5, QSerialPort::Data6,
                                                            QSerialPort::Data7, QSerialPort::Data8};
constexpr std::array<QSerialPort::StopBits, 3> kStopBits = {
    QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
constexpr std::array<QSerialPort::Parity, 5> kParities = {
    QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity, QSerialPort::MarkParity,
    QSerialPort::SpaceParity};
// All four FlowControl values appear, so flowControlText always finds an index.
constexpr std::array<FlowControl, 4> kFlows = {FlowControl::Hardware, FlowControl::Software,
                                               FlowControl::None, FlowControl::Custom};

// The list position of a text, ignoring letter case; -1 when it is not there.
qsizetype indexOfText(const QStringList &list, const QString &text)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        // With case ignored, "none" and "NONE" both find "None"; the first match wins.
        if (list.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

template <typename T, std::size_t N> qsizetype indexOfValue(const std::array<T, N> &values, T value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == value)
            return static_cast<qsizetype>(i);
    }
    return -1;
}

// A string value of the store: missing is fine, any other type is not.
bool readText(const QSettings &store, const QString &name, std::optional<QString> &text)
{
    // Resets first because readSerialSettings reuses one optional: a missing value must not leave
    // the previous setting's text behind.
    text.reset();
    if (!store.contains(name))
        return true;
    const QVariant value = store.value(name);
    // Only a stored string passes; any other type, such as a number stored under "Port", fails the
    // whole read.
    if (value.typeId() != QMetaType::QString)
        return false;
    text = value.toString();
    return true;
}

// The custom rate: an integer value, or (in a settings file) its decimal text.
std::optional<qint32> readCustomRate(const QSettings &store)
{
    if (!store.contains(kCustomBaudRate))
        return std::nullopt;
    const QVariant value = store.value(kCustomBaudRate);
    bool ok = false;
    qlonglong rate = 0;
    // Only integer types and strings are converted. Any other type leaves ok false, and a string
    // converts only when it is whole integer text such as "250000".
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        rate = value.toLongLong(&ok);
        break;
    default:
        break;
    }
    // A value outside qint32, such as 3000000000, gives no rate rather than being narrowed by the
    // cast below.
    if (!ok || rate < std::numeric_limits<qint32>::min() ||
        rate > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(rate);
}

} // namespace

const QStringList &baudRateTexts()
{
    // Built on the first call: "Custom", then the fifteen rates, sixteen texts in all.
    static const QStringList texts = [] {
        QStringList list{kCustom};
        for (const qint32 rate : kBaudRates)
            list << QString::number(rate);
        return list;
    }();
    return texts;
}

const QStringList &dataBitsTexts()
{
    static const QStringList texts{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                   QStringLiteral("8")};
    return texts;
}

const QStringList &stopBitsTexts()
{
    static const QStringList texts{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    return texts;
}

const QStringList &parityTexts()
{
    static const QStringList texts{QStringLiteral("None"), QStringLiteral("Odd"),
                                   QStringLiteral("Even"), QStringLiteral("Mark"),
                                   QStringLiteral("Space")};
    return texts;
}

const QStringList &flowControlTexts()
{
    static const QStringList texts{QStringLiteral("Hardware"), QStringLiteral("Software"),
                                   QStringLiteral("None"), kCustom};
    return texts;
}

QString baudRateText(const SerialSettings &settings)
{
    // A rate marked custom, or one not in kBaudRates such as 250000, shows as "Custom"; a listed,
    // non-custom 9600 shows as "9600".
    if (!settings.customBaud && indexOfValue(kBaudRates, settings.baudRate) >= 0)
        return QString::number(settings.baudRate);
    return kCustom;
}

QString dataBitsText(QSerialPort::DataBits dataBits)
{
    const qsizetype i = indexOfValue(kDataBits, dataBits);
    // A value outside the array, such as an unknown one, shows as "8".
    return dataBitsTexts().value(i < 0 ? 3 : i);
}

QString stopBitsText(QSerialPort::StopBits stopBits)
{
    const qsizetype i = indexOfValue(kStopBits, stopBits);
    // An unlisted value shows as "1".
    return stopBitsTexts().value(i < 0 ? 0 : i);
}

QString parityText(QSerialPort::Parity parity)
{
    const qsizetype i = indexOfValue(kParities, parity);
    // An unlisted value shows as "None".
    return parityTexts().value(i < 0 ? 0 : i);
}

QString flowControlText(FlowControl flow)
{
    return flowControlTexts().value(indexOfValue(kFlows, flow));
}

bool applyBaudRateText(SerialSettings &settings, const QString &text)
{
    const qsizetype i = indexOfText(baudRateTexts(), text);
    if (i < 0)
        return false;
    // Text 0 ("Custom") only sets the flag, so baudRate keeps its number and is later written as
    // CustomBaudRate. Any other text i gives kBaudRates[i-1]; for example "115200", text 13, gives
    // kBaudRates[12].
    if (i == 0) {
        settings.customBaud = true;
    } else {
        settings.customBaud = false;
        settings.baudRate = kBaudRates[static_cast<std::size_t>(i - 1)];
    }
    return true;
}

std::optional<QSerialPort::DataBits> dataBitsFromText(const QString &text)
{
    const qsizetype i = indexOfText(dataBitsTexts(), text);
    if (i < 0)
        return std::nullopt;
    return kDataBits[static_cast<std::size_t>(i)];
}

std::optional<QSerialPort::StopBits> stopBitsFromText(const QString &text)
{
    const qsizetype i = indexOfText(stopBitsTexts(), text);
    if (i < 0)
        return std::nullopt;
    return kStopBits[static_cast<std::size_t>(i)];
}

std::optional<QSerialPort::Parity> parityFromText(const QString &text)
{
    const qsizetype i = indexOfText(parityTexts(), text);
    if (i < 0)
        return std::nullopt;
    return kParities[static_cast<std::size_t>(i)];
}

FlowControl flowControlFromText(const QString &text)
{
    const qsizetype i = indexOfText(flowControlTexts(), text);
    // Unknown text becomes Custom, which applyFlowControl treats as leaving the line fields
    // unchanged.
    return i < 0 ? FlowControl::Custom : kFlows[static_cast<std::size_t>(i)];
}

FlowControl flowControlOf(const SerialSettings &s)
{
    // Only exact patterns match, and dtr is not looked at. RTS Enable, or Handshake with XON/XOFF
    // on, matches none of them and gives Custom.
    if (s.rts == RtsControl::Handshake && s.ctsOutFlow && !s.xonXoffOut && !s.xonXoffIn)
        return FlowControl::Hardware;
    if (s.rts == RtsControl::Disable && !s.ctsOutFlow && s.xonXoffOut && s.xonXoffIn)
        return FlowControl::Software;
    if (s.rts == RtsControl::Disable && !s.ctsOutFlow && !s.xonXoffOut && !s.xonXoffIn)
        return FlowControl::None;
    return FlowControl::Custom;
}

void applyFlowControl(SerialSettings &s, FlowControl flow)
{
    switch (flow) {
    case FlowControl::Hardware:
        s.rts = RtsControl::Handshake;
        s.ctsOutFlow = true;
        s.xonXoffOut = s.xonXoffIn = false;
        break;
    case FlowControl::Software:
        s.rts = RtsControl::Disable;
        s.ctsOutFlow = false;
        s.xonXoffOut = s.xonXoffIn = true;
        break;
    case FlowControl::None:
        s.rts = RtsControl::Disable;
        s.ctsOutFlow = false;
        s.xonXoffOut = s.xonXoffIn = false;
        break;
    // Leaves all four line fields as they were, so a stored or chosen "Custom" keeps the current
    // line setup.
    case FlowControl::Custom:
        break;
    }
}

QSerialPort::FlowControl driverFlowControl(const SerialSettings &s)
{
    // Hardware wins whenever RTS handshake or CTS flow is on, even with XON/XOFF also set. RTS
    // Enable with nothing else gives NoFlowControl.
    if (s.rts == RtsControl::Handshake || s.ctsOutFlow)
        return QSerialPort::HardwareControl;
    if (s.xonXoffOut || s.xonXoffIn)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

namespace
{

// Any change rewrites the whole store file, with two disk flushes: an equal value is left alone.
void setIfChanged(QSettings &store, const QString &name, const QVariant &value)
{
    // Compared as text, so an integer 9600 already stored equals the value "9600" and is left
    // alone.
    if (store.contains(name) && store.value(name).toString() == value.toString())
        return;
    store.setValue(name, value);
}

} // namespace

void writeSerialSettings(QSettings &store, const SerialSettings &settings)
{
    setIfChanged(store, kPort, settings.port);
    const QString baud = baudRateText(settings);
    setIfChanged(store, kBaudRate, baud);
    // CustomBaudRate exists only beside "Custom". For a listed rate, any leftover value is removed
    // so the store stays consistent.
    if (baud == kCustom)
        setIfChanged(store, kCustomBaudRate, settings.baudRate);
    else if (store.contains(kCustomBaudRate))
        store.remove(kCustomBaudRate);
    setIfChanged(store, kStopBitsName, stopBitsText(settings.stopBits));
    setIfChanged(store, kDataBitsName, dataBitsText(settings.dataBits));
    setIfChanged(store, kParity, parityText(settings.parity));
    // Only the summary word is stored. A custom line setup is written as "Custom" without its
    // fields, so reading it back keeps the current fields.
    setIfChanged(store, kFlowControl, flowControlText(flowControlOf(settings)));
}

std::optional<SerialSettings> readSerialSettings(const QSettings &store,
                                                 const SerialSettings &current)
{
    // An unreadable store gives no result at all, never a half-read one.
    if (store.status() != QSettings::NoError)
        return std::nullopt;
    // Starting from current keeps what the store does not hold: dtr and, for Custom flow control,
    // the line fields.
    SerialSettings s = current;
    std::optional<QString> text;

    if (!readText(store, kPort, text))
        return std::nullopt;
    // A missing "Port" gives an empty name, not COM1 or the current port.
    s.port = text.value_or(QString());

    if (!readText(store, kBaudRate, text))
        return std::nullopt;
    // A missing or unlisted baud text, such as "9601", falls back to a listed 9600. "Custom" needs
    // a usable CustomBaudRate, or the whole read fails.
    if (!text || !applyBaudRateText(s, *text)) {
        s.customBaud = false;
        s.baudRate = 9600;
    } else if (s.customBaud) {
        const std::optional<qint32> rate = readCustomRate(store);
        if (!rate)
            return std::nullopt;
        s.baudRate = *rate;
    }

    if (!readText(store, kStopBitsName, text))
        return std::nullopt;
    // Missing or unknown texts fall back to one stop bit here, and below to eight data bits and no
    // parity.
    s.stopBits = stopBitsFromText(text.value_or(QString())).value_or(QSerialPort::OneStop);

    if (!readText(store, kDataBitsName, text))
        return std::nullopt;
    s.dataBits = dataBitsFromText(text.value_or(QString())).value_or(QSerialPort::Data8);

    if (!readText(store, kParity, text))
        return std::nullopt;
    s.parity = parityFromText(text.value_or(QString())).value_or(QSerialPort::NoParity);

    if (!readText(store, kFlowControl, text))
        return std::nullopt;
    applyFlowControl(s, flowControlFromText(text.value_or(QString())));
    return s;
}

} // namespace talvent
