#pragma once

#include <optional>

#include <QString>

namespace keyloom {

// The port a command talks to, as the user named it and as it is opened.
struct PortChoice {
    QString name;   // "COM8" or the device path as given
    QString device; // what is opened
    int number = 0; // the COM number; 0 when a device path was given

    // "COM8 (/dev/ttyUSB3)" or just the path, for messages. As given: a front
    // end that prints it where a control character would act escapes it.
    QString label() const;
};

// COMn as the window and keyloom-cli map it: its device from the settings or
// the default rule. Port 0 (nothing chosen) has no device.
PortChoice ComPort(int portNumber);

// `text` is COMn (n = 1..49, ASCII letters in any case), mapped to a device as
// the window maps it, or else a device path: a text with a path separator in
// it, or the name of something that exists. Anything else is refused, with
// `error` set: an empty text, a COM number outside the list, and a text that
// looks like a COM port ("COM 5", "COM5-", "COM-1", the full-width "ＣＯＭ５")
// but is none; taken as a device path, those would only fail to open.
std::optional<PortChoice> ParsePort(const QString& text, QString* error);

// The port's part of a file name (a backup, a file of read -o DIR): "COM8";
// "ttyUSB0" for /dev/ttyUSB0; for any other device path its readable part
// followed by "+" and 8 hex digits of a hash of the whole path
// ("serial-by-id-usb-FTDI_A+1f3a09bc"), so that two ports never get one name
// however much the readable part had to drop. Plain characters only, never
// empty, never starting with '.' or '-'.
QString PortFileStem(const PortChoice& port);

} // namespace keyloom
