#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

// What a peer (the phone application or the companion scanner) reads from
// the pairing dialog's QR code: this computer's addresses, the pairing
// code, the protocol version and the port of the version 2 file server.
namespace pairing {

// The payload text the peer parses, byte for byte:
//   {"ipList": ["A1", "A2"], "verifyCode": "####","version": 2, "port": 9707}
// Addresses in the given order (none gives "ipList": []), written without
// escaping, as are the code and the decimal port.
QString payloadText(const std::vector<std::string>& addresses, const QString& code, int port);

// The same text with the code replaced by "****", for the log: the code is
// the only key a peer needs and never goes into a log.
QString payloadLogText(const std::vector<std::string>& addresses, int port);

// This computer's addresses as the discovery responder lists them.
std::vector<std::string> hostAddresses();

// Side of the QR image in pixels and of its quiet zone in modules.
constexpr int kQrImageSide = 240;
constexpr int kQrQuietModules = 4;

// The text as a QR code, error-correction level L, 8-bit data: black
// modules on white, a quiet zone of kQrQuietModules modules on every side,
// each module a whole number of pixels, centred in a side x side image.
// A null image when the text cannot be encoded.
QImage qrImage(const QString& text, int side = kQrImageSide);

// The picture the QR label shows: qrImage scaled to the label less 16
// pixels on every side (268 x 268 on the 300 x 300 label), aspect ratio
// ignored, fast scaling. Null when the text cannot be encoded.
QPixmap qrLabelPixmap(const QString& text, const QSize& labelSize);

} // namespace pairing
