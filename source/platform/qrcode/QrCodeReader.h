#pragma once

#include <QString>

#include <memory>

class QImage;

// Reads the text of a QR code in an image, as it stands (no scaling). Any
// image format QImage converts to grey serves: camera colour images,
// 8-bit grey or indexed images. One reader may be used from several
// threads; calls take turns.
class QrCodeReader
{
public:
    QrCodeReader();
    ~QrCodeReader();
    QrCodeReader(const QrCodeReader&) = delete;
    QrCodeReader& operator=(const QrCodeReader&) = delete;

    // The text of the first QR code found (UTF-8 decoded), empty when the
    // image is null or holds no readable code.
    QString decode(const QImage& image) const;

private:
    struct Decoder;
    std::unique_ptr<Decoder> m_decoder;
};
