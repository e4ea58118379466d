#pragma once

#include <QByteArray>
#include <QString>

namespace talvent
{

// What one read notification from a clock carries, cut at its fixed positions.
struct Reading {
    QString raw;             // the whole text as received
    bool ignored = false;    // starts with "*HEL": no measurement
    bool valid = false;      // both integer fields converted
    QString temperatureText; // characters 1-4 with every "." as ","
    QString humidityText;    // characters 6-7
    int temperature = 0;     // integer value of characters 1-2
    int humidity = 0;        // integer value of characters 6-7
    QString error;           // the conversion message of the first failing field
};

// Cuts a clock's text into its fields; a text whose integer fields do not convert is
// marked invalid as a whole, with the message the conversion gives.
Reading parseReading(const QString &text);

// A clock's 8-bit text as Unicode (ISO 8859-1).
QString fromWire(const QByteArray &bytes);

} // namespace talvent
