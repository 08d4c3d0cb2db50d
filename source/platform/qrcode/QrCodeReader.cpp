#include "QrCodeReader.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/wechat_qrcode.hpp>

#include <mutex>
#include <string>
#include <vector>

// Debian's OpenCV finds QR codes with cv::QRCodeDetector but is built
// without the decoder behind it; the WeChat module carries its own. Without
// model files it uses the classic finder-pattern detector.
struct QrCodeReader::Decoder
{
    std::mutex lock;
    cv::wechat_qrcode::WeChatQRCode reader;
};

QrCodeReader::QrCodeReader()
    : m_decoder(std::make_unique<Decoder>())
{
}

QrCodeReader::~QrCodeReader() = default;

QString QrCodeReader::decode(const QImage& image) const
{
    if (image.isNull()) {
        return QString();
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull()) {
        return QString();
    }
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       static_cast<size_t>(grey.bytesPerLine()));
    std::vector<std::string> texts;
    try {
        std::lock_guard<std::mutex> guard(m_decoder->lock);
        texts = m_decoder->reader.detectAndDecode(view);
    } catch (const cv::Exception&) {
        return QString();
    }
    for (const std::string& text : texts) {
        if (!text.empty()) {
            return QString::fromStdString(text);
        }
    }
    return QString();
}
