/*
 * Writes the pairing text and draws it as a QR picture. The real and the logged text come from one
 * builder, so they cannot drift apart in anything but the code. A failed encoding travels as a
 * null image from qrImage and as a null pixmap from qrLabelPixmap, which callers must test.
 */
#include "PairingPayload.h"

#include "LogRecord.h"
#include "NaloDiscoverServer.h"

#include <QColor>
#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace pairing {

namespace {

QString joinPayload(const std::vector<std::string>& addresses, const QString& code, int port)
{
    QString text = QStringLiteral("{\"ipList\": [");
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) {
            text += QStringLiteral(", ");
        }
        text += QLatin1Char('"') + QString::fromStdString(addresses[i]) + QLatin1Char('"');
    }
    text += QStringLiteral("], \"verifyCode\": \"") + code + QStringLiteral("\",\"version\": 2, \"port\": ")
            + QString::number(port) + QLatin1Char('}');
    return text;
}

// Lets unique_ptr release the library's structure with QRcode_free on every return path.
struct QrCodeFree
{
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QString payloadText(const std::vector<std::string>& addresses, const QString& code, int port)
{
    return joinPayload(addresses, code, port);
}

QString payloadLogText(const std::vector<std::string>& addresses, int port)
{
    return joinPayload(addresses, QStringLiteral("****"), port);
}

std::vector<std::string> hostAddresses()
{
    NL_INFO << "[phone import] NaloDiscoverServer::getNetList";
    std::vector<std::string> addresses;
    NaloDiscoverServer::getNetList(addresses);
    return addresses;
}

QImage qrImage(const QString& text, int side)
{
    const QByteArray data = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the data.
    std::unique_ptr<QRcode, QrCodeFree> code(
        QRcode_encodeData(data.size(), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_L));
    if (!code || code->width <= 0) {
        NL_ERROR << "[phone import] QR encoding failed, " << data.size() << " bytes";
        return QImage();
    }
    // For a code 29 modules wide and side 240: 29 + 8 = 37 modules, 240 / 37 = 6 pixels each,
    // offset (240 - 174) / 2 = 33. The pixels lost in the division widen the quiet zone.
    const int modules = code->width + 2 * kQrQuietModules;
    const int scale = side / modules;
    // The largest QR symbol has 177 modules, 185 with the quiet zone, so this cannot happen at the
    // default side of 240, only at a smaller one.
    if (scale < 1) {
        NL_ERROR << "[phone import] QR code of " << code->width << " modules does not fit " << side << " pixels";
        return QImage();
    }
    const int offset = (side - code->width * scale) / 2;
    QImage image(side, side, QImage::Format_RGB32);
    // White supplies the quiet zone and the light modules; the loop paints only the dark ones.
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each module byte: 1 is a dark module.
            if (code->data[y * code->width + x] & 1) {
                painter.fillRect(offset + x * scale, offset + y * scale, scale, scale, Qt::black);
            }
        }
    }
    return image;
}

QPixmap qrLabelPixmap(const QString& text, const QSize& labelSize)
{
    const QImage image = qrImage(text);
    if (image.isNull()) {
        return QPixmap();
    }
    NL_INFO << "[phone import] QPixmap::fromImage";
    const QPixmap pixmap = QPixmap::fromImage(image, Qt::AutoColor);
    // Fast scaling copies pixels without blending, so module edges stay black and white.
    return pixmap.scaled(labelSize.width() - 32, labelSize.height() - 32, Qt::IgnoreAspectRatio,
                         Qt::FastTransformation);
}

} // namespace pairing
