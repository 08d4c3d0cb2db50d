/*
 * Holds the staged records in a deque and rewrites the staging file from it. init() loads the
 * file, track() appends a record and rewrites, and flush() posts a snapshot and then removes what
 * was sent. m_mutex guards the state, while m_sendMutex keeps init(), flush() and shutdown() from
 * overlapping; where both are taken, m_sendMutex comes first, and that order must stay to avoid a
 * deadlock. flush() releases m_mutex during the request, and sequence numbers tell it afterwards
 * which records the snapshot held.
 */
#include "UsageKit.h"

#include "LogRecord.h"
#include "UtilFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace nl::usage {
namespace {

constexpr int kMaxIdLength = 255;

// Trimming serves the blank test only: an accepted id keeps its outer spaces. The length counts
// UTF-16 units.
bool usableId(const QString& id)
{
    if (id.trimmed().isEmpty() || id.size() > kMaxIdLength) {
        return false;
    }
    return std::none_of(id.begin(), id.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

UsageKit::~UsageKit() = default;

bool UsageKit::init(const QString& stagingFile, const QString& endpoint, const QString& distinctId, bool isLoginId,
                    int maxStagedRecords)
{
    // Waits out a running flush. Reloaded records get new sequence numbers, so a flush ending
    // after the reload would not recognise them as sent and they would go out again.
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before the checks, so a refused second init does not leave the kit running on its
    // earlier settings.
    m_ready = false;
    m_records.clear();
    m_superProperties = UsageProperties();
    if (!usableId(distinctId)) {
        NL_WARN << "usage data: the distinct id is refused";
        return false;
    }
    if (stagingFile.isEmpty()) {
        NL_WARN << "usage data: no staging file";
        return false;
    }
    m_stagingFile = stagingFile;
    m_distinctId = distinctId;
    m_isLoginId = isLoginId;
    m_limit = std::max(1, maxStagedRecords);
    m_endpoint = QUrl();
    if (!endpoint.isEmpty()) {
        const QUrl url(endpoint, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()
            && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
            m_endpoint = url;
        } else {
            NL_WARN << "usage data: the endpoint is not an http or https address; nothing is sent";
        }
    }
    // A failure here is only logged and init still succeeds.
    if (!QFileInfo(stagingFile).absoluteDir().mkpath(QStringLiteral("."))) {
        NL_WARN << "usage data: cannot make the folder of " << stagingFile;
    }
    // Needs m_stagingFile and m_limit set already: it reads the one and trims to the other.
    loadStaging();
    m_ready = true;
    return true;
}

void UsageKit::loadStaging()
{
    QFile file(m_stagingFile);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        NL_WARN << "usage data: cannot read " << m_stagingFile;
        return;
    }
    int dropped = 0;
    // The newline after the last record yields an empty final piece, which is skipped below.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // Valid JSON that is no object, such as [1], is dropped as well. The file itself changes
        // only at the next writeStaging().
        if (!QJsonDocument::fromJson(line).isObject()) {
            ++dropped;
            continue;
        }
        // Sequence numbers are not stored in the file; handing them out in line order keeps the
        // deque ascending, which flush() relies on.
        m_records.push_back(Record{m_nextSequence++, line});
    }
    if (dropped > 0) {
        NL_WARN << "usage data: " << dropped << " unreadable staged records dropped";
    }
    dropBeyondLimit();
}

// The caller holds m_mutex. An empty deque writes an empty file.
bool UsageKit::writeStaging() const
{
    std::string data;
    for (const Record& record : m_records) {
        data.append(record.json.constData(), static_cast<std::size_t>(record.json.size()));
        data += '\n';
    }
    if (!util::writeFileAtomic(QFile::encodeName(m_stagingFile).toStdString(), data)) {
        NL_WARN << "usage data: cannot write " << m_stagingFile;
        return false;
    }
    return true;
}

void UsageKit::dropBeyondLimit()
{
    // With a limit of 3 and 5 records, the two at the front go.
    while (static_cast<int>(m_records.size()) > m_limit) {
        m_records.pop_front();
    }
}

void UsageKit::registerSuperProperties(const UsageProperties& properties)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_superProperties.merge(properties);
}

bool UsageKit::track(const QString& event, const UsageProperties& properties)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_ready || event.isEmpty()) {
        return false;
    }
    if (m_endpoint.isEmpty()) {
        return true;
    }
    // Merging into a copy keeps the event's own properties out of later events.
    UsageProperties merged = m_superProperties;
    merged.merge(properties);
    QByteArray json = "{\"event\":";
    // Escaping turns a line break in the name into \n, so the record stays on one line of the
    // staging file.
    UsageProperties::appendJsonString(json, event);
    json += ",\"time\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    json += ",\"distinct_id\":";
    UsageProperties::appendJsonString(json, m_distinctId);
    json += m_isLoginId ? ",\"is_login_id\":true" : ",\"is_login_id\":false";
    json += ",\"properties\":" + merged.toJson() + '}';
    // Appended before the write, so after a failed write the next successful one includes this
    // record.
    m_records.push_back(Record{m_nextSequence++, json});
    dropBeyondLimit();
    return writeStaging();
}

bool UsageKit::flush()
{
    // Two flushes at once would post the same records twice.
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    QUrl endpoint;
    QByteArray body;
    std::uint64_t last = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ready) {
            return false;
        }
        if (m_endpoint.isEmpty() || m_records.empty()) {
            return true;
        }
        endpoint = m_endpoint;
        body = "[";
        for (const Record& record : m_records) {
            // A size of 1 means only the bracket is there, so two records a and b become [a,b].
            if (body.size() > 1) {
                body += ',';
            }
            body += record.json;
        }
        body += ']';
        last = m_records.back().sequence;
    }
    if (!postRecords(endpoint, body)) {
        return false;
    }
    // Records tracked while the request ran have higher sequence numbers and
    // stay; those sent may already have been dropped by the limit.
    std::lock_guard<std::mutex> lock(m_mutex);
    // With last = 7 and records 6 to 9 held, 6 and 7 go while 8 and 9 stay.
    while (!m_records.empty() && m_records.front().sequence <= last) {
        m_records.pop_front();
    }
    return writeStaging();
}

void UsageKit::shutdown()
{
    // May wait for a running request to finish or time out.
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ready = false;
    // Only memory is cleared; calling writeStaging() after this would empty the file.
    m_records.clear();
    m_superProperties = UsageProperties();
}

int UsageKit::stagedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_records.size());
}

} // namespace nl::usage
