#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One graphics processor that the program accepts for GPU computation:
// the number the reconstruction engine knows it by and its full name.
struct GpuInfo
{
    int index = -1;
    QString name;
};

// Process-wide look-ups: scanner model codes of a serial number, the
// supported graphics processors, localized tutorial pages, the production
// batch test of the companion scanner and the trash. All operations are
// static and may be called from any thread.
class NaloScanGlobal : public QObject
{
    Q_OBJECT

public:
    // The process-wide instance, made on first use; it only carries
    // sigStateTip.
    static NaloScanGlobal* instance();

    // ---- Model codes: characters 13 to 15 of the serial ----

    // Device type code (0x10000, 0x20000, ... 0x200000); 0 for an unknown
    // code or a serial too short to hold one.
    static int deviceTypeFromSerial(const QString& serial);
    // Device type, except that "2A8" folds into its family 0x90000.
    static int deviceSeriesFromSerial(const QString& serial);
    // Family code plus variant 1..6 for models with variants, else 0.
    static int deviceSubTypeFromSerial(const QString& serial);
    // Display name of the model; empty for an unknown code.
    static QString modelNameFromSerial(const QString& serial);
    // Picture of the model's series under "images/device/": the per-user
    // folder first, then the program folder, then "default.png" in both.
    static QString devicePictureFromSerial(const QString& serial);

    // ---- Graphics processors ----

    // The machine's processors whose names contain a supported name
    // (ignoring case), "Ti" models first, then by falling model number.
    static QList<GpuInfo> getSupportedGpuList();
    // The admission and ordering rule of getSupportedGpuList applied to a
    // list of reported processors.
    static QList<GpuInfo> selectSupportedGpus(const QList<GpuInfo>& reported);
    // True and out filled when a supported processor has exactly this name.
    static bool findGpu(const QString& name, GpuInfo& out);

    // "<program>/tutorial/<topic>/index-<language>.html" (not tested for
    // existence).
    static QString tutorialPagePath(const QString& topic);
    // Whether a companion scanner belongs to a production batch that has
    // the later hardware (subType from deviceSubTypeFromSerial).
    static bool isLaterBatchDevice(const QString& serial, int subType);
    // Moves the file or folder to the desktop trash.
    static bool moveToTrash(const QString& path);

signals:
    void sigStateTip(QString text);

private:
    explicit NaloScanGlobal(QObject* parent = nullptr);
};
